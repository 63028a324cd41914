// An archive is a row of 512-byte records: for each member a header, then its data, padded.
//
//   header   0  100 bytes  name, ended by a zero byte unless it fills the field; empty: the end
//          124   12 bytes  size of the data, in octal digits
//          148    8 bytes  checksum
//          156    1 byte   type; '1' to '6' (links, devices, directories, FIFOs) have no data
//          500    1 byte   extent number of a member that is split over volumes
//
// The index is a gdbm file.
//
//   key      the member's name and a zero byte
//   value    offset of the data (4 bytes), its size (4 bytes), little-endian
#include "server/databases/tar_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <limits>
#include <numeric>
#include <ostream>

#include "platform/files.h"
#include "platform/text.h"
#include "server/databases/database.h"

namespace server {
namespace {

constexpr int failure = -1;
constexpr Database::Layout index_layout{.block_size = 512, .permissions = 0664};

constexpr std::size_t name_width = 100;
constexpr std::size_t size_at = 124;
constexpr std::size_t size_width = 12;
constexpr std::size_t checksum_at = 148;
constexpr std::size_t checksum_width = 8;
constexpr std::size_t type_at = 156;
constexpr std::size_t extent_at = 500;

// What indexing needs from one header record. An empty name marks the end of the archive, and size
// stays 0 for types that carry no data.
struct Header {
  std::string name;
  std::int64_t size = 0;
  int extent = 0;

  static std::optional<Header> decode(platform::ByteView record);
};

// Skips leading spaces and reads up to the next space, so " 12 " gives 10. A blank field gives 0,
// because an empty range counts as fully read. Any other character that is not an octal digit
// stops the parse early and gives nothing.
std::optional<std::int64_t> octal_number(std::string_view field) {
  constexpr int octal = 8;
  field.remove_prefix(std::min(field.find_first_not_of(' '), field.size()));
  field = field.substr(0, field.find(' '));
  std::uint64_t value = 0;
  if (std::from_chars(field.begin(), field.end(), value, octal).ptr != field.end()) {
    return std::nullopt;
  }
  return value;
}

std::optional<Header> Header::decode(platform::ByteView record) {
  platform::ByteReader in(record);
  Header header{.name = std::string(in.padded_text(name_width))};
  // The closing record has no fields worth parsing, so it returns before they are judged.
  if (header.name.empty()) return header;
  in.seek(size_at);
  const auto size = octal_number(in.padded_text(size_width));
  in.seek(type_at);
  const auto type = in.u8();
  in.seek(extent_at);
  header.extent = in.u8();
  // An unreadable size rejects the header even for a type whose size would be ignored.
  if (!size || !in.ok()) return std::nullopt;
  // A directory may state a size although no data follows it. Taking that size would shift the
  // offset of the members behind it.
  if (type < '1' || type > '6') header.size = *size;
  return header;
}

// The zero byte is part of the key, so building and looking up an index must both go through here.
std::string key_of(std::string_view member) { return std::string(member) + '\0'; }

std::string encode(MemberPosition position) {
  platform::Bytes value;
  platform::ByteWriter out(value, platform::ByteOrder::little);
  out.i32(position.offset);
  out.i32(position.size);
  return std::string(platform::text_of(value));
}

std::optional<MemberPosition> fetch_position(const Database& index, std::string_view key) {
  const auto value = index.fetch(key).value_or("");
  platform::ByteReader in(platform::bytes_of(value), platform::ByteOrder::little);
  // Braces evaluate from left to right, which is what reads the offset before the size.
  const MemberPosition position{in.i32(), in.i32()};
  // A missing key arrives as an empty value and fails here, as does an entry with bytes left over
  // or a negative number.
  if (!in.ok() || !in.at_end() || position.offset < 0 || position.size < 0) return std::nullopt;
  return position;
}

std::optional<Database> open_index(const std::string& archive) {
  const auto dot = archive.rfind('.');
  // The archive itself must be readable too, so an index left behind without its archive finds
  // nothing.
  if (dot == std::string::npos || ::access(archive.c_str(), R_OK) != 0) return std::nullopt;
  return Database::open(archive.substr(0, dot) + ".index", Database::Mode::read, index_layout);
}

// A cut archive still gives a usable index, so callers treat just failed as an error.
enum class Indexed { all, cut, failed };

// A member whose bytes the archive does not hold in full is left out, and with it the rest.
Indexed index_members(int archive, Database& index, std::ostream& listing) {
  struct stat file {};
  if (::fstat(archive, &file) < 0) return Indexed::failed;
  std::array<std::uint8_t, tar_record_size> record{};
  // At the top of the loop offset stands at a header. Reaching the end of the file without a
  // closing zero record is accepted as complete.
  for (std::int64_t offset = 0; offset < file.st_size;) {
    const auto read = platform::read_fully_at(archive, record, offset);
    if (!read) return Indexed::failed;
    // Less than one header is no archive at all.
    if (*read != record.size()) return offset == 0 ? Indexed::failed : Indexed::cut;
    const auto header = Header::decode(record);
    if (!header) return Indexed::failed;
    if (header->name.empty()) break;
    // From here on offset points at the member's data.
    offset += tar_record_size;
    // The index stores signed 32-bit numbers, so both values must fit before the casts below. The
    // sums are done in 64 bits and cannot overflow with sizes of at most 12 octal digits.
    if (std::max(offset, header->size) > std::numeric_limits<std::int32_t>::max()) {
      return Indexed::failed;
    }
    // Data that ends exactly at the end of the file is whole. In a file of 2000 bytes, a member at
    // 1536 with 512 bytes would end at 2048 and is cut.
    if (offset + header->size > file.st_size) return Indexed::cut;

    const MemberPosition position{static_cast<std::int32_t>(offset),
                                  static_cast<std::int32_t>(header->size)};
    if (header->extent != 0) listing << "Warning: " << header->extent << " extent(s)\n";
    listing << header->name << ' ' << position.offset << ' ' << position.size << '\n';
    // A name that is taken already is no failure: the first member of that name stays in the
    // index, though the listing shows both.
    if (index.insert(key_of(header->name), encode(position)) == Database::Stored::failed) {
      return Indexed::failed;
    }
    // Rounds the data up to whole records: 513 bytes advance by 1024, 512 by 512 and 0 by nothing.
    offset += (header->size + tar_record_size - 1) / tar_record_size * tar_record_size;
  }
  return Indexed::all;
}

Indexed write_index(int archive, const std::string& path, std::ostream& listing) {
  auto index = Database::open(path, Database::Mode::create_empty, index_layout);
  if (!index) return Indexed::failed;
  const auto indexed = index_members(archive, *index, listing);
  // A cut result passes through unchanged, provided that the flush succeeds. The draft is closed
  // on return, before the caller renames it.
  return indexed != Indexed::failed && index->flush() ? indexed : Indexed::failed;
}

}  // namespace

std::optional<MemberPosition> findXtar(const std::string& archive, std::string_view member) {
  const auto index = open_index(archive);
  return index ? fetch_position(*index, key_of(member)) : std::nullopt;
}

int makeXtarTable(const std::string& archive, std::ostream& listing, bool* cut) {
  const auto file = platform::open_file(archive, O_RDONLY);
  if (!file) return failure;
  const auto stem = archive.ends_with(".tar") ? archive.substr(0, archive.rfind('.')) : archive;
  // Built beside the old index, which a running server can go on reading meanwhile.
  const std::string index = stem + ".index";
  // The process number keeps two processes that index the same archive from writing to one draft.
  const std::string draft = index + "." + std::to_string(::getpid());
  const auto indexed = write_index(file.get(), draft, listing);
  // The rename swaps the index in one step. A reader that has the old file open keeps it, and a
  // new one finds the complete new file.
  if (indexed != Indexed::failed && std::rename(draft.c_str(), index.c_str()) == 0) {
    // Set on success alone; after a failure the caller's value is untouched.
    if (cut != nullptr) *cut = indexed == Indexed::cut;
    return 0;
  }
  ::unlink(draft.c_str());
  return failure;
}

int showXtarTable(const std::string& archive, std::ostream& listing) {
  const auto index = open_index(archive);
  if (!index) return failure;
  listing << "\n\n          File\t\t\tstart\tlength\n"
          << "----------------------------------------------\n";
  for (const auto& key : index->keys()) {
    // Entries that do not decode are left out of the table.
    if (const auto position = fetch_position(*index, key)) {
      // Printing through c_str stops at the key's closing zero byte, which therefore does not
      // reach the table.
      listing << platform::formatted("%25s\t%d\t%d\n", key.c_str(), position->offset,
                                     position->size);
    }
  }
  return 0;
}

int extractXtarFile(const std::string& archive, std::string_view member, std::ostream& out) {
  const auto position = findXtar(archive, member);
  const auto file = platform::open_file(archive, O_RDONLY);
  struct stat status {};
  // The index may be older than the archive, so the range is checked against the present size
  // before any memory is allocated for it.
  if (!position || ::fstat(file.get(), &status) < 0 || !position->lies_within(status.st_size)) {
    return failure;
  }
  platform::Bytes bytes(position->size);
  // Fewer bytes than asked for also count as failure, so no partial member is sent.
  if (platform::read_fully_at(file.get(), bytes, position->offset) != bytes.size()) {
    std::perror("xtar failed to mmap");
    return failure;
  }
  // Flushing before the stream is tested brings out write errors that buffering would hide.
  return out << platform::text_of(bytes) << std::flush ? 0 : failure;
}

int tar_checksum(std::span<std::uint8_t, tar_record_size> header) {
  // The sum is defined with spaces in its own field, so those eight bytes add 256 whatever they
  // held. The caller's header is changed in place.
  std::ranges::fill(header.subspan(checksum_at, checksum_width), ' ');
  return std::accumulate(header.begin(), header.end(), 0, [](int sum, std::uint8_t byte) {
    // Bytes count as signed, so 0xFF adds -1 and not 255.
    return sum + static_cast<signed char>(byte);
  });
}

}  // namespace server
