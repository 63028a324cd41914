// Documents in front of each filter, and the filter lists and the map that set filters up.
#include "engine/index/filter_chain.h"
#include "engine/index/filters/html_trace.h"
#include "engine/store/text/captured_fields.h"
#include "fuzz/engine_target.h"
#include "tests/support/engine/sample_documents.h"
#include "tests/support/hex.h"

namespace fuzz {
namespace {

using namespace orvex;

// Quoted parts of these strings stand for their characters, the rest for bytes in hex; spaces only
// group them.
const auto hex = test::bytes_from_hex;

// Used in several seeds, and as the document that `ZoneMap` reads. It mixes both line ends, a word
// hyphenated across lines and a byte above 127.
constexpr std::string_view report = "State: open\nC++ or X\r\nSynopsis:\ta hy-\n phen caf\xE9\n";

// Two digits make a byte, so `zeros(13)` gives 26 digits for 13 zero bytes.
std::string zeros(std::size_t count) { return std::string(2 * count, '0'); }

// Two members, so that a filter list which picks or lists the parts of a container has more than
// one to deal with.
std::string container() {
  return test::container_member("a", report) + test::container_member("b", "more");
}

// Three documents come from the test helper, which builds the structures around the text; the last
// is spelled out in full.
Inputs word_documents() {
  const std::string in_table = hex("18 01");
  const std::string row_end = hex("18 01 19 01 94 6C00 9A 0700 02 94FF D007 A00F");
  const std::string tabs = hex("05 01 11 A005 13 30FD 0F 08 00 02 A005 3011 00 00");
  const std::string sheet =
      hex("0000  0800 01 'n' 01 'q' 01 'l'  0700 01 01 01 02 FF"
          "0F00 FF 0A 01 000000000000 11 A005 FF  0300 00DE 0000 0002");
  const test::WordDocument table{{{"a\r\a", in_table}, {"\r\a", row_end}}, {"", "t", "Caf\xE9"}};
  const test::WordDocument styled{{{"a\x13x\x14y\x15\r\n", tabs, hex("01 00 08"), 1}}, {}, sheet};
  const test::WordDocument old{.runs = {{"a\r\n", "", hex("04 20")}}, .is_version_two = false};
  return {table.bytes(), styled.bytes(), old.bytes(),
          hex("31BE" + zeros(12) + "88000000" + zeros(110) + "'a' 0D 07 82 13 'x' 15 0B")};
}

Inputs wordperfect_documents() {
  const auto group = [](std::uint8_t code, char subfunction, const std::string& data) {
    return test::wordperfect_group(code, subfunction, hex(data));
  };
  const std::string text =
      hex("'a' 0D 0C A9 C3 0C C3 C0 1A01 C0 C1 E0 0000 B004 0000 C1 83 C7 01 'ck' 'k' 00 C7") +
      group(0xD6, 0, "00 0300 01" + zeros(13) + "'note'") + group(0xD9, 2, "000000 'comment'") +
      group(0xD0, 1, "00000000 B004 0000") + group(0xD0, 4, zeros(100) + "B004 FFFF" + zeros(100));
  const std::string summary = hex("'today' 00 'file' 00 'topic' 00 'Ann' 00 'Bob' 00 'none' 00");
  return {test::wordperfect_document(text, summary),
          test::wordperfect_document(text, std::string(67, 'n') + summary, 1),
          hex("F2 01 000000 'today' 0A 'Ann' 0A F2 9D 'a' 9C C0 0000 0C 50 C0 C3 00 2C 00 C3"
              "E6 82 00 01 03 00 00 07 E6 D1 0000FFFF 'head' FF 0000 D1 E2 00 FF 0000 'note' E2"
              "F1" +
              zeros(104) + "F1 C9" + zeros(20) + "84 80" + zeros(18) + "C9")};
}

class Filtering : public EngineTarget {
 protected:
  // Written once for each target. Runs leave these files alone, except those of `ZoneMap`, which
  // replace the map.
  Filtering() {
    home.write("text/fullmapfile", sample_map);
    home.write("text/literal", "C++\nX\n");
  }

  /// Reads the document to its end, and its second half once more after a seek.
  bool read(std::string_view filters, std::string_view document) const {
    // Every read has an engine of its own, so nothing that one filter list sets up reaches the
    // next.
    const Engine engine;
    zrfcinit(engine.api);
    engine.api->state.get<HtmlTraceFile>().path = "";
    const Stream chain = zrfopn(engine.api, home.write("data/c/document", document), filters);
    if (!chain) return false;
    // Half of the raw size, rounded down: 9 bytes give a buffer of 4, and a single byte gives an
    // empty one. Filters can shorten or lengthen the text, so this place need not be the middle of
    // what they deliver.
    Bytes first_half(document.size() / 2);
    read_bytes(chain.get(), first_half);
    // The chain itself says how much room a position takes, since that depends on the filters in
    // it.
    Position middle(zrftsize(chain.get()));
    // The position has to be taken before the rest is read, as it marks where the second reading
    // starts. A chain that cannot tell it is not a finding.
    const bool told = zrftell(chain.get(), middle.data()) == 0;
    const std::string rest = read_rest(chain.get());
    // Asked only after reading to the end, so a failure anywhere in the document counts, and the
    // seek is not tried on a broken chain.
    if (chain->failed()) return false;
    // A list of sections is only read straight through; its position leaves the title out.
    const bool lists_sections = filters.find("chtml") != filters.npos;
    // A refused seek leaves the input sound. Only a seek that reports success is held to its word:
    // the text after it must be the same as before.
    if (told && zrfseek(chain.get(), middle.data()) == 0) {
      require(read_rest(chain.get()) == rest || lists_sections, "a seek repeats the text");
    }
    return true;
  }
};

class Filter final : public Filtering {
 public:
  Filter(Inputs lists, Inputs seeds) : lists_(std::move(lists)), seeds_(std::move(seeds)) {}

  Inputs seeds() override { return seeds_; }
  bool run(std::string_view input) override {
    bool all = true;
    // The read stands before `all`, so each list gets the input even when an earlier one has
    // rejected it.
    for (const auto& filters : lists_) all = read(filters, input) && all;
    return all;
  }

 private:
  Inputs lists_;
  Inputs seeds_;
};

// Catalog records and list files bring filter lists with them.
class FilterList final : public Filtering {
 public:
  Inputs seeds() override {
    return {"h:t:s0", "ww/s/p=12/r=70:l/r/00000000", "l/x!t:l/r/@", "ckv/s:ntid:zs", "wp/b/l=2:rc"};
  }
  bool run(std::string_view input) override {
    // Any "rl" in the text counts, also one that is there by chance; such input is rejected
    // without being tried.
    const bool may_ask_a_server = input.find("rl") != input.npos;
    // The order matters: both checks come before `read`, which would open whatever the list
    // describes.
    return only_reads(input) && !may_ask_a_server && read(input, container());
  }
};

class ZoneMap final : public Filtering {
 public:
  Inputs seeds() override { return {std::string(sample_map)}; }
  bool run(std::string_view input) override {
    // Replaces the map before `read` starts its engine, so that the engine finds this one. The
    // document and the filter stay the same; only the map varies.
    home.write("text/fullmapfile", input);
    return read("ckv", report);
  }
};

}  // namespace

void add_filter_targets(Registry& targets) {
  // The short name gets a prefix: "t" is registered as "filter_t". An input counts as sound only
  // if every one of the lists reads it.
  const auto add = [&](const std::string& name, const Inputs& lists, const Inputs& seeds) {
    targets.add<Filter>("filter_" + name, lists, seeds);
  };
  // A `std::string`, because a string view cannot be joined to a literal with +.
  const std::string text(report);
  add("t", {"t"}, {text + "\\C40s \\\\ \\E \\101 \\\n_\bx\f"});
  add("r", {"r", "rc"}, {"int a_b = '\\''; /* note */ puts(\"x\\\"y\"); // z\n#define N\n"});
  add("h", {"h"}, {text});
  add("ckv", {"ckv", "ckv/sj"}, {text});
  add("nt", {"ntid", "ntii"}, {text + "\x1B[1m\x82\x9B\xFF"});
  add("l", {"l/r/00000000", "l/x!l/r/@"}, {container()});
  add("dc", {"dcd"}, {hex("CFCF0000 01 80 FC FE20 FF'x' 10")});
  add("ps", {"ps", "ps/a"}, {"%!\n(prolog) def\n%%Page: 1\n(a (b) \\t\\101\\\n) show % (no)\n"});
  add("zs", {"zs"}, {hex("00 'a run of text' 01 'ab' FF 'another' 0A")});
  add("chtml", {"chtml!t/@:s!@"},
      {"<html><Title>The <b>Guide</b></title>\n<h2 align=left>One</H2><A Name = "
       "\"x\"></a><h1>Two"});
  add("wp", {"wp", "wp/b/l=3/p=12/r=70"}, wordperfect_documents());
  add("ww", {"ww", "ww/b/p=1440/r=30"}, word_documents());
  // Here the input is not the document but the list or the map, so there are no lists to pass.
  targets.add<FilterList>("filter_list");
  targets.add<ZoneMap>("zone_map");
}

}  // namespace fuzz
