// What the server reads: RPC records, tar archives and the site's files.
#include <sys/socket.h>

#include <random>
#include <sstream>

#include "fuzz/engine_target.h"
#include "platform/text.h"
#include "server/databases/tar_index.h"
#include "server/datasets.h"
#include "server/protocol/base64.h"
#include "server/protocol/call_transport.h"

namespace fuzz {
namespace {

using namespace okv;

// The direction decides which side is filled: encoding writes the value into `bytes`, decoding
// fills the value from them. The stream cannot lengthen the string, so an encoder must size it
// beforehand; a routine that runs past its end returns false.
bool transfer(xdr_op direction, std::string& bytes, Payload payload) {
  XDR xdr;
  xdrmem_create(&xdr, bytes.data(), bytes.size(), direction);
  return payload.routine(&xdr, payload.value);
}

// `xdr_sizeof` runs the routine once just to count, so the buffer has exactly the length that the
// encoding then fills.
std::string encoded(Payload payload) {
  std::string bytes(xdr_sizeof(payload.routine, payload.value), '\0');
  require(transfer(XDR_ENCODE, bytes, payload), "the record can be sent");
  return bytes;
}

// False means that the bytes were refused. A record that was accepted is encoded again, so one
// that can be read but not sent fails the requirement in `encoded`. Bytes left over after the
// record are not looked at.
template <typename Record>
bool decodes_as(std::string bytes) {
  Record record;
  if (!transfer(XDR_DECODE, bytes, record)) return false;
  encoded(record);
  return true;
}

bool read_rpc_record(std::string_view input) {
  // The result is dropped; the input only has to pass through the decoder.
  uudecode(input);
  bool any = false;
  for (const auto decodes :
       {decodes_as<okv_start>, decodes_as<okv_search>, decodes_as<okv_results>,
        decodes_as<okv_get_doc>, decodes_as<okv_doc_return>, decodes_as<okv_doc_hunk>,
        decodes_as<okv_dataset>, decodes_as<okv_literals>, decodes_as<okv_comments>}) {
    // The call stands to the left of `||`, so an earlier success does not skip the remaining
    // types. Each decoder gets its own copy, since the stream needs a writable buffer.
    any = decodes(std::string(input)) || any;
  }
  return any;
}

Inputs rpc_records() {
  return {encoded(okv_start{"ann", uuencode("secret"), 1, 2, 0}),
          encoded(okv_search{1, 20, {"bugs", "notes"}, "boot disk"}),
          encoded(okv_results{.lines = {"one\n", "two\n"}}),
          encoded(okv_get_doc{1, "bugs", "documents/1.ascii"}),
          encoded(okv_doc_hunk{0, 1, {1, 2, 3}}),
          encoded(okv_dataset{1, {{"Support", {{"Reports", "bugs", "state", 41}}}}}),
          encoded(okv_literals::built_in()),
          encoded(okv_comments{6, "Hello"})};
}

// Both the model and the reader under test fill one of these, so they can be compared field by
// field. `used` counts the marks as well as the fragments; `contents` has the fragments alone.
struct Record {
  std::size_t used = 0;
  CallProgress progress = CallProgress::incomplete;
  platform::Bytes contents;
};

// The marks as plainly as they can be read: all the bytes at once, one mark after another.
Record model_of_marks(platform::ByteView bytes) {
  constexpr std::size_t mark_size = 4;
  constexpr std::uint32_t last_bit = 0x80000000;
  Record record;
  std::size_t claimed = 0;
  for (;;) {
    // A mark cut short still counts as used and leaves the record incomplete: two lone bytes give
    // `used` 2. The subtraction cannot wrap, because `used` stays within the size.
    if (bytes.size() - record.used < mark_size) {
      record.used = bytes.size();
      return record;
    }
    std::uint32_t mark = 0;
    for (std::size_t i = 0; i < mark_size; ++i) mark = mark << 8 | bytes[record.used + i];
    record.used += mark_size;
    // The top bit tells the last fragment and the other 31 give its length, so 0x80000008 is a
    // last fragment of 8 bytes.
    const std::size_t length = mark & ~last_bit;
    claimed += length;
    // The claim is judged before the fragment is copied, whether or not its bytes are there. A
    // refused record has therefore used its last mark, but holds only the earlier fragments.
    if (claimed > largest_call) {
      record.progress = CallProgress::refused;
      return record;
    }
    const std::size_t present = std::min(length, bytes.size() - record.used);
    const auto fragment = bytes.begin() + static_cast<std::ptrdiff_t>(record.used);
    record.contents.insert(record.contents.end(), fragment,
                           fragment + static_cast<std::ptrdiff_t>(present));
    record.used += present;
    // This comes before the test of the last bit: a last fragment that is cut short is still
    // incomplete.
    if (present < length) return record;
    if ((mark & last_bit) != 0) {
      record.progress = CallProgress::whole;
      return record;
    }
  }
}

// Pieces of any size from none to tens of kilobytes, the small ones the commonest.
class PieceSizes {
 public:
  // The engine turns a seed of 0 into 1, so without the addition the first bytes 0 and 1 would
  // give the same sizes. Equal seeds repeat the same sizes, which lets a failing input be
  // replayed.
  explicit PieceSizes(std::uint8_t seed) : random_(seed + 1U) {}
  std::size_t next() {
    constexpr unsigned widest = 16;
    // Choosing the exponent first favours small sizes. An exponent of 3 gives a limit of 8 and a
    // size from 0 to 8; the largest, 16, allows 65536.
    const std::size_t most = std::size_t{1} << (random_() % (widest + 1));
    return random_() % (most + 1);
  }

 private:
  std::minstd_rand random_;
};

// The marks of a call's record, in pieces of sizes that the first byte chooses, must read as the
// model reads them whole; and so must the same bytes gathered from a connection.
bool read_record_marks(std::string_view input) {
  if (input.empty()) return false;
  PieceSizes sizes(static_cast<std::uint8_t>(input.front()));
  const auto bytes = platform::bytes_of(input.substr(1));
  const Record expected = model_of_marks(bytes);

  RecordMarks marks;
  Record read;
  // The loop ends with the bytes or with the record, whichever comes first. An empty piece leaves
  // `at` where it is, and a later size moves it on.
  for (std::size_t at = 0; at < bytes.size() && read.progress == CallProgress::incomplete;) {
    const auto piece = bytes.subspan(at, std::min(sizes.next(), bytes.size() - at));
    const auto taken = marks.take(piece, &read.contents);
    require(taken.used <= piece.size(), "a piece is taken only as far as it goes");
    read.used += taken.used;
    read.progress = taken.progress;
    at += piece.size();
  }
  require(read.progress == expected.progress && read.used == expected.used &&
              read.contents == expected.contents,
          "a record in pieces reads as the model reads it");

  // More would not fit the connection's buffers.
  constexpr std::size_t most_sent = 65536;
  if (bytes.size() > most_sent) return expected.progress == CallProgress::whole;
  std::array<int, 2> ends{-1, -1};
  require(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) == 0, "a connection");
  const platform::Descriptor server(ends[0]);
  platform::Descriptor client(ends[1]);
  // Nothing reads until the whole input is written, all on one thread, so input beyond the buffers
  // would block here for good.
  require(platform::write_fully(client.get(), bytes), "the bytes fit the connection");
  // Closing this end lets the reader meet the end of the stream; otherwise it would wait for the
  // rest of an incomplete record.
  client.close();
  CallGatherer gatherer;
  auto from_connection = CallProgress::incomplete;
  while (from_connection == CallProgress::incomplete) {
    from_connection = gatherer.read_from(server.get());
  }
  // What the model calls incomplete ends as `closed` here, since the other end has gone. The other
  // two outcomes keep their names.
  const auto ending =
      expected.progress == CallProgress::incomplete ? CallProgress::closed : expected.progress;
  require(from_connection == ending, "a connection gives the record as the model reads it");
  if (expected.progress == CallProgress::whole) {
    require(platform::Bytes(gatherer.call().begin(), gatherer.call().end()) == expected.contents,
            "a connection gives the call as the model reads it");
  }
  return expected.progress == CallProgress::whole;
}

Inputs record_marks() {
  using namespace std::string_literals;
  const std::string empty_fragment = "\0\0\0\0"s;
  // The letters stand apart from "\x08" because "abcdef" would be read as part of the hexadecimal
  // escape. The second seed has an empty fragment, then "xyz", then a last "q": contents "xyzq",
  // with 16 bytes used after the size byte.
  return {"\x03"s + "\x80\0\0\x08"s + "abcdefgh",
          "\0"s + empty_fragment + "\0\0\0\x03"s + "xyz" + "\x80\0\0\x01"s + "q"};
}

class TarArchive final : public Target {
 public:
  // The table has to be made first, and an archive that yields none ends the run. The result is
  // true only when a member named "a" can be extracted.
  bool run(std::string_view input) override {
    const std::string archive = folder_.write("c.tar", input);
    std::ostringstream out;
    if (server::makeXtarTable(archive, out) != 0) return false;
    server::showXtarTable(archive, out);
    if (const auto member = server::findXtar(archive, "a")) {
      require(member->lies_within(std::ssize(input)), "a member lies within its archive");
    }
    return server::extractXtarFile(archive, "a", out) == 0;
  }

 private:
  test::ScratchDirectory folder_;
};

class SiteFiles final : public Target {
 public:
  Inputs seeds() override { return {std::string(sample_map)}; }

  bool run(std::string_view input) override {
    // One input serves as both files, so it drives both parsers in the same run.
    for (const char* file : {"text/fullmapfile", "text/literal"}) home_.write(file, input);
    const server::Settings settings{.kvhome = home_.path()};
    server::AllowedCollections allowed;
    server::report_map_faults(settings);
    // Whatever the loaders make of arbitrary files must survive being encoded and decoded again by
    // the protocol's own routines.
    require(decodes_as<okv_dataset>(encoded(load_dataset(settings, allowed))) &&
                decodes_as<okv_literals>(encoded(load_literals(settings))),
            "a client takes what the server offers");
    return reload_cnames(settings, allowed);
  }

 private:
  test::ScratchDirectory home_;
};

}  // namespace

// The seeds are encoded during registration, so a seed record that cannot be sent fails before any
// input is run.
void add_server_targets(Registry& targets) {
  targets.add("rpc", read_rpc_record, rpc_records());
  targets.add("record_marks", read_record_marks, record_marks());
  targets.add<TarArchive>("tar");
  targets.add<SiteFiles>("site_files");
}

}  // namespace fuzz
