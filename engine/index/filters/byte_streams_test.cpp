// The filters that change a byte stream without knowing a document format: nt, dc and l.
#include <random>

#include "engine/store/document.h"
#include "tests/support/engine/filter_fixture.h"
#include "tests/support/engine/sample_documents.h"
#include "tests/support/hex.h"

namespace orvex {
namespace {

using test::bytes_from_hex;
using test::container_member;
using test::repeated;

class ByteStreams : public test::FilterTest {
 protected:
  std::string written(const std::string& filters, std::string_view text) {
    Stream chain = zrfopn(api, scratch.path("written"), filters + ":sw");
    EXPECT_TRUE(chain && write_bytes(chain.get(), bytes_of(text)));
    EXPECT_EQ(zrfclose(std::move(chain)), 0);
    return scratch.read("written");
  }

  // The filter lists of a listing's entries.
  std::vector<std::string> listed(std::string_view filters, std::string_view container) {
    const std::string listing = read_rest(open(filters, container).get());
    const std::string mark =
        "\x9B"
        "6s";
    std::vector<std::string> lists;
    for (auto at = listing.find(mark); at != listing.npos; at = listing.find(mark, at + 1)) {
      lists.emplace_back(&listing[at + mark.size()]);
    }
    return lists;
  }
};

TEST_F(ByteStreams, TranslatesInBothDirections) {
  EXPECT_EQ(through("ntiA", "a\x1B[1m\x1Bx\xE9\x1B"), "a<1m^x^");
  EXPECT_EQ(through("ntid", "caf\x82\r\n"),
            "caf\xC2"
            "e\n");
  EXPECT_EQ(written("nt",
                    "\x9B"
                    "1m\x85\xC2"
                    "e"),
            "\x1B[1m\ne");
  EXPECT_EQ(written("ntoi", repeated("\xC2"
                                     "ex",
                                     300) +
                                "\xC2#\xC2"),
            repeated("\xE9x", 300) + "#");
  EXPECT_EQ(written("ntm", "A0"), "\xC1\xF0");
  EXPECT_EQ(through("ntiz", "x"), "(refused 11)");
}

TEST_F(ByteStreams, CompressesToThePrescribedCodes) {
  const std::pair<std::string, const char*> cases[] = {
      {"the end\n", "16 86 7F 8C FC"},
      {std::string(300, ' ') + "x", "FE FF FE 2D 04"},
      {"", ""},
      {"\x9B"
       "z The t",
       "00 FF 7A F2 6F DE"},
      {"e  A t", "86 F9 DE"},
      {"Qt", "AC FF 74"},
  };
  for (const auto& [text, codes] : cases) {
    EXPECT_EQ(written("dcc", text), bytes_from_hex("CF CF 00 00" + std::string(codes))) << text;
  }
  EXPECT_EQ(through("dcd", "plain"), "(refused 43)");
  EXPECT_EQ(through("dcx", "plain"), "(refused 8)");
}

TEST_F(ByteStreams, ExpandsWhateverWasCompressed) {
  std::string text;
  for (int pair = 0; pair < 65536; ++pair) text += test::little_endian(pair, 2) + '\0';
  std::mt19937 random(3);
  for (int i = 0; i < 2000; ++i)
    text.append(random() % 8 == 0 ? random() % 600 : 1, "the a. -"[random() % 8]);
  EXPECT_TRUE(read_rest(open("dcd", written("dcc", text + " ")).get()) == text + " ");
}

TEST_F(ByteStreams, ListsMembersAndOpensEach) {
  const std::string box = container_member("first", std::string(55, 'x')) +
                          container_member("b", "data") +
                          container_member(
                              "\x9B"
                              "6ssw",
                              "") +
                          "trailer";
  EXPECT_EQ(
      through("l/X!t:l/r/@", box),
      "<6st:l/r/00000000∅<110sfirst∅∅<6st:l/r/0000004a∅<110sb∅∅<6st:l/r/0000005d∅<110s6ssw∅∅");
  const std::pair<const char*, const char*> cases[] = {
      {"l/R/0000004A", "data"},        {"l/r/0000005d", ""},           {"l/r/4a", "(refused 8)"},
      {"l/r/00000001", "(refused 8)"}, {"l/q", "(refused 8)"},         {"l", "(refused 12)"},
      {"l/x", "(refused 12)"},         {"l/r/ffffffff", "(refused 8)"}};
  for (const auto& [filters, expected] : cases)
    EXPECT_EQ(through(filters, box), expected) << filters;

  ZRFATTR member;
  const AttributeMask request = Attribute::size | Attribute::regular;
  EXPECT_EQ(zrfulatr(api, nullptr, scratch.path(path), "t:l/r/0000004a", request, member), 0);
  EXPECT_EQ(std::pair(member.size, member.flags), std::pair(4L, request));
}

TEST_F(ByteStreams, FindsMembersBehindLongNamesLargeDataAndCompression) {
  const std::string large = repeated("some words ", 4000);
  const std::string box =
      container_member(std::string(9000, 'n'), large) + container_member("last", "end");
  for (const auto& [below, file] : {std::pair("s", box), {"dcd", written("dcc", box)}}) {
    const auto lists = listed("l/x:" + std::string(below) + "!l/r/@:" + below, file);
    ASSERT_EQ(lists.size(), 2U) << below;
    EXPECT_TRUE(through(lists[0], file) == large);
    EXPECT_EQ(through(lists[1], file), "end");
  }
}

TEST_F(ByteStreams, SeeksRepeatTheTextAndDamageIsSurvived) {
  const std::string text =
      repeated("caf\x82 and" + std::string(70, ' ') + "more\r\n", 12) + std::string(600, ' ');
  const std::string box =
      container_member("a", text) + repeated(container_member(std::string(300, 'n'), "x"), 3);
  const std::pair<std::string, std::string> cases[] = {{"ntid", text},
                                                       {"dcd", written("dcc", text)},
                                                       {"l/r/00000000", box},
                                                       {"l/x!l/r/@!" + std::string(230, 'x'), box}};
  for (const auto& [filters, document] : cases) {
    expect_seeks_repeat_the_text(filters, document);
    expect_damage_is_survived(filters, document);
  }
}

}  // namespace
}  // namespace orvex
