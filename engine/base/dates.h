// Dates: packed so that they compare as numbers, parsed from what people type, and formatted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/context.h"

namespace orvex {

/// year << 9 | month << 5 | day, with years up to 2047. 0 is no date.
using ZRDATE = std::int32_t;

/// The last date as a yyyymmdd number.
inline constexpr std::int32_t last_date_number = 20471231;

/// What a value is, and how a date is laid out.
enum class Date : std::uint16_t {
  unix_time = 0x001,
  packed = 0x002,
  number = 0x004,     ///< yyyymmdd. To `zrudston`: give the result as one.
  file_time = 0x008,  ///< The same as `unix_time`.
  month_first = 0x010,
  full_year = 0x020,
  numeric = 0x040,  ///< With `zrdslshc` between the parts.
  year_first = 0x080,
  strict = 0x100,  ///< To `zrudston`: any doubtful part makes the result 0.
  utc = 0x200,
  long_form = 0x400,  ///< Of a Unix time: "Mon Sep 05 13:45:12 1994" and a line feed.
};
AVERIN_FLAG_BITS(Date);

/// The separator of numeric dates.
extern char zrdslshc;

/// Parses a date. Two-digit years mean 19yy, and what is missing is filled in.
std::int32_t zrudston(std::string_view text, Flags<Date> how = {});

/// Formats a value whose kind is among the flags; empty for no date.
std::string zrudntos(std::int64_t value, Flags<Date> how);

/// A packed date or a number as yyyymmdd, right-aligned in `width`.
std::string zrudnjss(std::int32_t value, Date kind, std::size_t width);

/// Converts a packed date to a number, and a number or a Unix time to a packed date. 0: invalid.
std::int32_t zrudnix(std::int64_t value, Flags<Date> kind);

/// Sets the separator (1 character), it and the twelve month names (37), or the defaults (none).
void zruddflt(std::string_view setting = {});
/// The month names, three lower-case letters each.
std::string_view zrdmons();

/// Now, in seconds since 1970.
std::int64_t zrutime();

}  // namespace orvex
