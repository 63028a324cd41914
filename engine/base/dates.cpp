/*
 * Converts dates between typed text, a packed integer, a yyyymmdd number, system time in seconds
 * and printed text. The conversions meet in Parts: zrudston reads text through Reading and fills
 * the gaps with completed, while zrudntos and zrudnix break their value into Parts and then print
 * or repack it. A result of 0 or an empty string stands for no date. The separator and month names
 * are process-wide and set by zruddflt; the names serve both reading and printing, the separator
 * only printing.
 */
#include "engine/base/dates.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <optional>
#include <vector>

#include "engine/base/format.h"
#include "engine/base/text.h"

namespace orvex {

char zrdslshc = '/';

namespace {

constexpr std::string_view english_months = "janfebmaraprmayjunjulaugsepoctnovdec";
constexpr std::string_view weekdays = "sunmontuewedthufrisat";
constexpr std::size_t name_length = 3;
constexpr int last_day = 31;
constexpr int last_month = 12;
constexpr int last_year = 2047;
constexpr int century = 1900;

constexpr auto default_months() {
  std::array<char, english_months.size()> names{};
  std::ranges::copy(english_months, names.begin());
  return names;
}
constinit auto month_names = default_months();

// A part that is 0 is missing.
struct Parts {
  int year = 0;
  int month = 0;
  int day = 0;

  // The day takes five bits, the month four and the year the rest: 15 March 2024 is 2024 * 512 + 3
  // * 32 + 15 = 1036399. Packed dates therefore compare in calendar order.
  ZRDATE packed() const { return year < 0 || year > last_year ? 0 : year << 9 | month << 5 | day; }
  std::int32_t number() const { return year * 10000 + month * 100 + day; }
};

Parts unpacked(ZRDATE date) { return {date >> 9, date >> 5 & 0x0F, date & 0x1F}; }
Parts parts_of(const std::tm& time) {
  return {time.tm_year + century, time.tm_mon + 1, time.tm_mday};
}
// 24 becomes 1924, while 100 and above are kept.
int with_century(int year) { return year < 100 ? year + century : year; }

std::tm broken_down(std::time_t seconds, Flags<Date> how) {
  std::tm time{};
  (how.has(Date::utc) ? ::gmtime_r : ::localtime_r)(&seconds, &time);
  return time;
}

Parts today() { return parts_of(broken_down(zrutime(), {})); }

// The size of the number tells its kind: 15 is the 15th of this month, 99 is 1 January 1999, 2024
// is 1 January 2024 and 20240315 is a full date. Month and day are clamped, so 20241350 becomes 31
// December 2024.
Parts from_number(std::int64_t value) {
  if (value < 1 || value > last_date_number) return {};
  const int number = static_cast<int>(value);
  if (number <= last_day) return {today().year, today().month, number};
  if (number < 10000) return {with_century(number), 1, 1};
  return {with_century(number / 10000), std::clamp(number / 100 % 100, 1, last_month),
          std::clamp(number % 100, 1, last_day)};
}

// What a typed date says, and whether any of it had to be passed over.
class Reading {
 public:
  // Splits the text into runs of digits and runs of letters; anything else only separates, so
  // 15-Mar-2024 and 15mar2024 read alike. A fourth run is dropped and makes the reading doubtful.
  // words_ holds views, so the text must outlive this object.
  explicit Reading(std::string_view text) {
    constexpr std::size_t most_tokens = 3;
    while (!text.empty()) {
      const auto same_kind = is_digit(text.front()) ? is_digit : is_letter;
      const auto token = text.substr(0, std::ranges::find_if_not(text, same_kind) - text.begin());
      // Removes at least one character, since a separator yields an empty token and the loop would
      // otherwise never end.
      text.remove_prefix(std::max<std::size_t>(token.size(), 1));
      if (token.empty()) continue;
      if (numbers.size() + words_.size() == most_tokens) {
        doubtful = true;
      } else if (is_digit(token.front())) {
        zrufscnl(token, "", numbers.emplace_back());
      } else {
        words_.push_back(token);
      }
    }
  }

  bool is_lone_number() const { return numbers.size() == 1 && words_.empty(); }

  void interpret(Flags<Date> how) {
    if (words_.size() == 1) return around_month_name();
    if (words_.empty() && !numbers.empty()) return all_numeric(how);
    // An empty text comes here too; without strict, completed then makes it today's date.
    doubtful = true;
  }

  std::vector<std::int32_t> numbers;
  Parts parts;
  bool doubtful = false;

 private:
  // A value out of range leaves the part at 0, to be treated as missing.
  void take(int& part, int value, int last) {
    if (value >= 1 && value <= last) {
      part = value;
    } else {
      doubtful = true;
    }
  }

  void around_month_name() {
    std::string name(words_.front().substr(0, name_length));
    std::ranges::transform(name, name.begin(), to_lower);
    // Counts down so that the earliest month wins if the names set by zruddflt repeat. Those names
    // must be in lower case to match.
    for (int month = last_month; month >= 1; --month) {
      if (zrdmons().substr((month - 1) * name_length, name_length) == name) parts.month = month;
    }
    if (parts.month == 0) doubtful = true;
    for (const int number : numbers) {
      // The first number that can be a day is the day, and another is the year: Mar 5 99 gives 5
      // March 1999, while Mar 99 gives no day.
      if (number >= 1 && number <= last_day && parts.day == 0) {
        parts.day = number;
      } else if (number >= 1 && parts.year == 0) {
        parts.year = std::min(with_century(number), last_year);
      } else {
        doubtful = true;
      }
    }
  }

  void all_numeric(Flags<Date> how) {
    // Holds pointers into parts, so rearranging them decides where each number lands. A first
    // number above 31 is taken as a year. With month_first, 3/15 is 15 March, but 15/3 keeps the
    // day first because 15 is no month.
    std::array order{&parts.day, &parts.month, &parts.year};
    if (numbers.front() > last_day || how.has(Date::year_first)) {
      std::ranges::reverse(order);
    } else if (how.has(Date::month_first) && numbers.front() <= last_month) {
      std::swap(order[0], order[1]);
    }
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      if (order[i] != &parts.year) {
        take(*order[i], numbers[i], order[i] == &parts.day ? last_day : last_month);
      } else if (numbers[i] <= last_year) {
        parts.year = with_century(numbers[i]);
      }
    }
  }

  std::vector<std::string_view> words_;
};

// A lone day takes this month and year, a month without a year takes this year, and a year without
// a month becomes 1 January.
Parts completed(Parts date) {
  if (date.year == 0 && date.month == 0) {
    const Parts now = today();
    return {now.year, now.month, date.day == 0 ? now.day : date.day};
  }
  if (date.year == 0) date.year = today().year;
  return date.month == 0 ? Parts{date.year, 1, 1}
                         : Parts{date.year, date.month, std::max(date.day, 1)};
}

std::string name_in(std::string_view names, int index) {
  // The sign is tested first because the product is unsigned. An index outside the names gives
  // three blanks, which keeps the width.
  if (index < 0 || index * name_length >= names.size()) return std::string(name_length, ' ');
  std::string name(names.substr(index * name_length, name_length));
  name.front() = static_cast<char>(to_upper(name.front()));
  return name;
}

std::string two_digits(int value) { return zrfmtl(value, Padding::zeros, 2); }
std::string four_digits(int value) { return zrfmtl(value, Padding::zeros, 4); }

std::string long_form(const std::tm& time) {
  return name_in(weekdays, time.tm_wday) + " " + name_in(zrdmons(), time.tm_mon) + " " +
         two_digits(time.tm_mday) + " " + two_digits(time.tm_hour) + ":" + two_digits(time.tm_min) +
         ":" + two_digits(time.tm_sec) + " " + four_digits(time.tm_year + century) + "\n";
}

std::string laid_out(Parts date, int short_year, Flags<Date> how) {
  const std::string year =
      how.has(Date::full_year) ? four_digits(date.year) : two_digits(short_year);
  const bool has_month = date.month >= 1 && date.month <= last_month;
  const std::string month = has_month ? two_digits(date.month) : "  ";
  const std::string day = two_digits(date.day);
  if (how.has(Date::numeric)) {
    if (how.has(Date::year_first)) return year + zrdslshc + month + zrdslshc + day;
    return (how.has(Date::month_first) ? month + zrdslshc + day : day + zrdslshc + month) +
           zrdslshc + year;
  }
  // Without separators the year needs its four digits, whether or not full_year is set: 20240315.
  if (how.has(Date::year_first)) return four_digits(date.year) + month + day;
  const std::string name = name_in(zrdmons(), date.month - 1);
  const std::string padded_day = zrfmtl(date.day, Padding::blanks_before, 2);
  return how.has(Date::month_first) ? name + " " + padded_day + ", " + year
                                    : padded_day + " " + name + " " + year;
}

}  // namespace

std::int32_t zrudston(std::string_view text, Flags<Date> how) {
  Reading reading(text);
  if (reading.is_lone_number()) {
    const std::int32_t number = reading.numbers.front();
    // A lone number is returned as typed, 15 as 15; zrudntos and zrudnix give it its meaning later
    // through from_number.
    return how.has(Date::number) ? number : from_number(number).packed();
  }
  reading.interpret(how);
  if (reading.doubtful && how.has(Date::strict)) return 0;
  const Parts date = completed(reading.parts);
  return how.has(Date::number) ? date.number() : date.packed();
}

std::string zrudntos(std::int64_t value, Flags<Date> how) {
  if (value == 0) return "";
  if (how.has_any(Date::unix_time | Date::file_time)) {
    const std::tm time = broken_down(value, how);
    return how.has(Date::long_form) ? long_form(time) : laid_out(parts_of(time), time.tm_year, how);
  }
  if (!how.has_any(Date::packed | Date::number)) return "";
  const ZRDATE packed = how.has(Date::packed) ? value : from_number(value).packed();
  const Parts date = unpacked(packed);
  return packed == 0 ? "" : laid_out(date, std::clamp(date.year - century, 1, 99), how);
}

std::string zrudnjss(std::int32_t value, Date kind, std::size_t width) {
  if (kind != Date::packed && kind != Date::number) return "";
  return zrfmtl(kind == Date::packed ? zrudnix(value, kind) : value, Padding::blanks_before, width);
}

// Packed dates become numbers and the other kinds become packed dates: 1036399 gives 20240315, and
// 20240315 gives 1036399.
std::int32_t zrudnix(std::int64_t value, Flags<Date> kind) {
  if (kind.has_any(Date::unix_time | Date::file_time)) {
    return parts_of(broken_down(value, kind)).packed();
  }
  if (kind.has(Date::number)) return from_number(value).packed();
  // The upper bound is 1048479, 31 December 2047. The whole 64-bit value is tested before it is
  // cast to ZRDATE.
  const bool valid = value >= 1 && value <= Parts{last_year, last_month, last_day}.packed();
  return kind.has(Date::packed) && valid ? unpacked(static_cast<ZRDATE>(value)).number() : 0;
}

// An empty setting restores the defaults, one character sets the separator alone, and 37
// characters set it and twelve names of three letters. Another length changes nothing.
void zruddflt(std::string_view setting) {
  if (setting.empty()) {
    zrdslshc = '/';
    month_names = default_months();
  } else if (setting.size() == 1 || setting.size() == 1 + month_names.size()) {
    zrdslshc = setting.front();
    std::ranges::copy(setting.substr(1), month_names.begin());
  }
}

// A view of the live names, so a later zruddflt shows through it.
std::string_view zrdmons() { return {month_names.data(), month_names.size()}; }

std::int64_t zrutime() { return std::time(nullptr); }

}  // namespace orvex
