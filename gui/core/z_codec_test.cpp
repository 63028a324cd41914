/*
 * Checks the codec against itself and against the system's `compress` and `uncompress`, so that a
 * mistake shared by encoder and decoder cannot hide; both programs must be installed. Large inputs
 * come from generators with their default seed and are therefore the same on each run. Short
 * hand-made streams cover unusual and damaged input. The file tests also look at what is left in
 * the scratch directory.
 */
#include "gui/core/z_codec.h"

#include <gmock/gmock.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "platform/process.h"
#include "tests/support/scratch.h"

namespace gui {
namespace {

using namespace std::string_literals;

// `-c` sends the result to standard output, and `-f` writes it even when it is larger than the
// input, as for a single byte. The exit status is dropped, so a failed run shows only as output
// that does not match.
std::string through_compress(const char* option, std::string_view input) {
  return platform::run_command({.arguments = {"compress", "-cf", option}}, input,
                               platform::Output::captured)
      .output;
}

// Its letters change every so often, so that a full table stops paying and is cleared.
std::string changing_text(std::size_t size) {
  std::minstd_rand random;
  std::string text(size, '\0');
  // The 20 letters move up by 60 with each block of 250000, so neighbouring blocks share none: 0
  // to 19, then 60 to 79, then 120 to 139.
  for (std::size_t i = 0; i < size; ++i)
    text[i] = static_cast<char>(i / 250000 * 60 + random() % 20);
  return text;
}

TEST(ZCodec, AgreesWithCompressInBothDirections) {
  // A run of one letter makes the encoder use a code right after creating it, when the decoder has
  // not stored it yet.
  std::vector<std::string> texts{std::string(300000, 'a')};
  for (const std::size_t size : {1, 2, 300, 450, 5000, 240000, 1000000}) {
    texts.push_back(changing_text(size));
  }
  for (const auto& text : texts) {
    SCOPED_TRACE(text.size());
    for (const auto* width : {"-b16", "-b12", "-b10"}) {
      // Comparing inside EXPECT_TRUE keeps a megabyte of text out of the failure report. A failed
      // decode is an empty optional, which equals no text.
      EXPECT_TRUE(uncompress_mem(through_compress(width, text)) == text) << width;
    }
    const auto ours = compress_mem(text);
    EXPECT_TRUE(through_compress("-d", ours) == text);
    // Below 20 bytes, five per cent is less than one byte, so there ours may not be longer at all.
    EXPECT_LE(ours.size(), through_compress("-b16", text).size() * 1.05);
  }
}

std::string random_bytes(std::size_t size) {
  std::mt19937_64 random;
  // Whole words are copied, so the last may run past size; the 8 spare bytes take the excess until
  // resize cuts it off.
  std::string bytes(size + sizeof(std::uint64_t), '\0');
  for (std::size_t at = 0; at < size; at += sizeof(std::uint64_t)) {
    const std::uint64_t word = random();
    std::memcpy(bytes.data() + at, &word, sizeof word);
  }
  bytes.resize(size);
  return bytes;
}

// Past 2^23 bytes the ratio of a full table is reckoned the other way.
TEST(ZCodec, UncompressReadsWhatItWritesUpToTwentyMegabytes) {
  const test::ScratchDirectory scratch;
  std::vector<std::string> inputs;
  for (const std::size_t size : {1000, 100000, 20000000}) {
    inputs.push_back(changing_text(size));
  }
  for (const std::size_t size : {1000, 100000, 9000000}) inputs.push_back(random_bytes(size));
  for (const auto& plain : inputs) {
    SCOPED_TRACE(plain.size());
    ASSERT_TRUE(compress_file(scratch.write("plain", plain), scratch.path("plain.Z")));
    const auto result =
        platform::run_command({.arguments = {"uncompress", "-c", scratch.path("plain.Z")}}, "",
                              platform::Output::captured);
    EXPECT_TRUE(result.succeeded() && result.output == plain);
  }
}

TEST(ZCodec, TheRatioDividesTheOutputFirstFromTwoToTheTwentyThird) {
  const struct {
    std::size_t in, out, ratio;
  } cases[] = {{1000, 500, 512},
               {8388607, 1000, 2147483},    // 8388607 * 256 / 1000
               {8388608, 1000, 2796202},    // 8388608 / 3
               {9000000, 300000, 7685},     // 9000000 / 1171, where 9000000 * 256 / 300000 is 7680
               {20000000, 40000000, 128}};  // growing, as random bytes do
  for (const auto& [in, out, ratio] : cases) EXPECT_EQ(compression_ratio(in, out), ratio) << in;
}

TEST(ZCodec, TheRatioOfTooLittleOutputToDivideByIsTheLargestItCanTell) {
  const struct {
    std::size_t in, out, ratio;
  } cases[] = {{std::size_t{1} << 23, 255, std::size_t{1} << 23},
               {std::size_t{1} << 23, 0, std::size_t{1} << 23},
               {1000, 0, 256000}};
  for (const auto& [in, out, ratio] : cases) EXPECT_EQ(compression_ratio(in, out), ratio) << out;
}

// The two 9-bit codes are 0x61, which is 'a', and 256. In block mode 256 would clear the table;
// here it is the entry being made, "aa".
TEST(ZCodec, WithoutBlockModeCode256IsAnEntry) {
  EXPECT_EQ(uncompress_mem("\x1F\x9D\x10\x61\x00\x02"s), "aaa");
}

TEST(ZCodec, ABadStreamFailsAndItsFileIsKept) {
  const test::ScratchDirectory scratch;
  const auto first_code_257 = "\x1F\x9D\x90\x01\x01"s;
  // After one code the next free entry is 257, so 258 cannot exist yet.
  const auto code_258_too_early = "\x1F\x9D\x90\x61\x04\x02"s;
  for (const auto& stream :
       {first_code_257, code_258_too_early, "\x1F\x9D\x90"s, "\x1F\x9D\x91\x61\x00"s, "plain"s}) {
    EXPECT_FALSE(decompress_doc(scratch.write("doc", stream)));
    EXPECT_EQ(scratch.read("doc"), stream);
    EXPECT_THAT(scratch.list(), testing::ElementsAre("doc"));
  }
}

TEST(ZCodec, WorksFromFileToFile) {
  const test::ScratchDirectory scratch;
  const auto text = changing_text(200000);
  const auto packed = scratch.path("packed");
  ASSERT_TRUE(compress_file(scratch.write("plain", text), packed));
  EXPECT_TRUE(FiletoMem(packed) == text);
  EXPECT_FALSE(uncompress_file(packed, scratch.path("no/where")));
  EXPECT_TRUE(is_compressed_doc(packed));
  EXPECT_FALSE(is_compressed_doc(scratch.write("narrow", through_compress("-b12", text))));
  // The link occupies a name beside the document; decoding must succeed without writing through
  // it.
  std::filesystem::create_symlink(scratch.write("victim", "precious"), packed + ".new");
  EXPECT_TRUE(decompress_doc(packed));
  EXPECT_TRUE(scratch.read("packed") == text);
  EXPECT_TRUE(scratch.read("victim") == "precious");
}

}  // namespace
}  // namespace gui
