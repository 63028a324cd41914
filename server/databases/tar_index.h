// The member index of a tar archive: where each member's bytes lie, so that one can be sent without
// reading the archive. The index of `NAME.tar` is `NAME.index`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace server {

inline constexpr std::size_t tar_record_size = 512;

struct MemberPosition {
  std::int32_t offset = 0;  ///< Of the member's data, from the start of the archive.
  std::int32_t size = 0;

  /// False for an entry that an older, longer archive has left.
  bool lies_within(std::int64_t archive_size) const {
    return std::int64_t{offset} + size <= archive_size;
  }
};

/// Looks a member up. Nothing also when the archive or its index cannot be read.
std::optional<MemberPosition> findXtar(const std::string& archive, std::string_view member);

// These return 0, or -1 on failure.

/// Builds the index, listing the members. A failure leaves the old index as it was. An archive that
/// ends inside a member keeps those before it, and sets `cut`.
int makeXtarTable(const std::string& archive, std::ostream& listing, bool* cut = nullptr);
/// Lists the index.
int showXtarTable(const std::string& archive, std::ostream& listing);
/// Copies one member's bytes.
int extractXtarFile(const std::string& archive, std::string_view member, std::ostream& out);

/// Blanks the header's checksum field and returns the sum that belongs there.
int tar_checksum(std::span<std::uint8_t, tar_record_size> header);

}  // namespace server
