/*
 * Indexes archives made by the system's tar and compares the listings, the index bytes and the
 * extracted data. Damage is then simulated by overwriting header bytes at known offsets or by
 * resizing the file. Several tests also check what a failed or partial run leaves behind.
 */
#include "server/databases/tar_index.h"

#include <gmock/gmock.h>

#include <array>
#include <filesystem>
#include <sstream>

#include "platform/process.h"
#include "server/databases/database.h"
#include "tests/support/scratch.h"

namespace server {
namespace {

class TarIndex : public testing::Test {
 protected:
  // The sizes lie below, exactly at and just above one record, to test the rounding to whole
  // records.
  TarIndex() {
    scratch.write("c/a", std::string(10, 'a'));
    scratch.write("c/b", std::string(512, 'b'));
    scratch.write("c/c", std::string(513, 'c'));
  }

  void run_tar(std::vector<std::string> members) {
    // Without recursion, naming the directory "c" adds its own header and not the files in it.
    members.insert(members.begin(), {"tar", "--no-recursion", "-cf", archive});
    ASSERT_EQ(
        platform::run_command({.arguments = members, .directory = scratch.path()}).exit_code(), 0);
  }
  void patch_archive(std::size_t offset, std::string_view bytes) {
    // Replaces as many bytes as it writes, so later offsets stay put.
    scratch.write("c.tar", scratch.read("c.tar").replace(offset, bytes.size(), bytes));
  }
  std::optional<std::string> extracted(std::string_view member) {
    std::ostringstream out;
    if (extractXtarFile(archive, member, out) != 0) return std::nullopt;
    return out.str();
  }

  test::ScratchDirectory scratch;
  const std::string archive = scratch.path("c.tar");
  std::ostringstream listing;
};

TEST_F(TarIndex, FindsEveryMemberOfARealArchive) {
  // Exactly 100 characters, which fill the name field and leave no room for a zero byte.
  const std::string widest = "c/" + std::string(98, 'w');
  scratch.write(widest, "wide");
  run_tar({"c/a", "c/b", "c/c", "c", widest});
  EXPECT_FALSE(findXtar(archive, "c/a"));

  ASSERT_EQ(makeXtarTable(archive, listing), 0);
  // The first data starts at 512 behind its header. Its 10 bytes are padded to 1024, where the
  // next header stands, so c/b begins at 1536.
  EXPECT_EQ(listing.str(),
            "c/a 512 10\nc/b 1536 512\nc/c 2560 513\nc/ 4096 0\n" + widest + " 4608 4\n");
  EXPECT_EQ(extracted("c/c"), std::string(513, 'c'));
  EXPECT_EQ(extracted(widest), "wide");
  EXPECT_FALSE(extracted("c/d"));

  std::ostringstream table;
  EXPECT_EQ(showXtarTable(archive, table), 0);
  // The name column is 25 wide: 22 spaces and the three letters of "c/b".
  EXPECT_THAT(table.str(), testing::HasSubstr("\n" + std::string(22, ' ') + "c/b\t1536\t512\n"));
  const auto index = Database::open(scratch.path("c.index"), Database::Mode::read, {});
  // The key length of 4 takes in the zero byte. The value is 2560 (0x0A00) and 513 (0x0201), low
  // bytes first.
  EXPECT_EQ(index->fetch({"c/c", 4}), std::string("\0\x0A\0\0\1\2\0\0", 8));
}

TEST_F(TarIndex, ADirectorysSizeSpoilsNoOffsetAndTheFirstOfTwoNamesStays) {
  run_tar({"c", "c/a", "c/b"});
  // Gives the directory a size of 4096, in octal digits, that has no data behind it.
  patch_archive(124, "00000010000");
  // The third header stands at 1536, after two headers and one record of data. This renames c/b to
  // a second c/a.
  patch_archive(1536, "c/a");
  ASSERT_EQ(makeXtarTable(archive, listing), 0);
  EXPECT_EQ(extracted("c/a"), std::string(10, 'a'));
  EXPECT_EQ(extracted("c/"), "");
}

TEST_F(TarIndex, ACutArchiveKeepsTheMembersBeforeTheCut) {
  run_tar({"c/a", "c/b"});
  const struct {
    std::uintmax_t size;
    bool cut;
  } cases[] = {{2048, false},  // Only the closing zero records are gone.
               {2000, true},   // inside the data of c/b
               {1100, true},   // inside its header
               {1024, false}};
  for (const auto& [size, cut] : cases) {
    std::filesystem::resize_file(archive, size);
    listing.str("");
    // Starts as the opposite of what is expected, so the test fails if the flag is not written.
    bool was_cut = !cut;
    EXPECT_EQ(makeXtarTable(archive, listing, &was_cut), 0) << size;
    EXPECT_EQ(was_cut, cut) << size;
    EXPECT_EQ(listing.str(), size == 2048 ? "c/a 512 10\nc/b 1536 512\n" : "c/a 512 10\n") << size;
    EXPECT_EQ(extracted("c/a"), std::string(10, 'a')) << size;
    EXPECT_EQ(extracted("c/b").has_value(), size == 2048) << size;
  }
}

TEST_F(TarIndex, ADamagedArchiveFailsAndKeepsTheOldIndex) {
  run_tar({"c/a", "c/b"});
  ASSERT_EQ(makeXtarTable(archive, listing), 0);
  // A name of x's is accepted, but x's in the size field are no octal number.
  scratch.write("c.tar", std::string(1024, 'x'));
  EXPECT_EQ(makeXtarTable(archive, listing), -1);
  EXPECT_EQ(makeXtarTable(scratch.path("none.tar"), listing), -1);
  EXPECT_TRUE(findXtar(archive, "c/b"));
  // The list also proves that the failed run removed its draft.
  EXPECT_THAT(scratch.list(), testing::ElementsAre("c", "c.index", "c.tar"));
}

TEST_F(TarIndex, AMemberBeyond31BitsFails) {
  run_tar({"c/a"});
  // Octal for 2^31, one more than a signed 32-bit number can hold.
  patch_archive(124, "20000000000");
  // Makes the file long enough for the claimed data. Otherwise the member would count as cut,
  // which is not a failure.
  std::filesystem::resize_file(archive, 0x80001000);
  EXPECT_EQ(makeXtarTable(archive, listing), -1);
}

TEST_F(TarIndex, TheChecksumIsTarsOwnOverSignedBytes) {
  run_tar({"c/a"});
  const auto bytes = scratch.read("c.tar");
  std::array<std::uint8_t, tar_record_size> header{};
  std::copy_n(bytes.begin(), header.size(), header.begin());
  const int stored = std::stoi(bytes.substr(148, 8), nullptr, 8);
  EXPECT_EQ(tar_checksum(header), stored);
  // Byte 50 lies in the zero padding after the short name, so the sum drops by one when it is read
  // as signed.
  header[50] = 0xFF;
  EXPECT_EQ(tar_checksum(header), stored - 1);
}

}  // namespace
}  // namespace server
