// The patterns of the collection map file.
//
//   .  any byte      [a-z] [^a-z]  a set       * + {m} {m,} {m,u}  repeats
//   ^  the start, when it comes first          $  the end
//   \x the byte x    (...)  a group            (...)$0 to (...)$9  a part to return
//
// Every other byte, "|" and "?" too, stands for itself. Matching is by bytes and with case; the
// match is the leftmost, and the longest there.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Pattern {
 public:
  static constexpr std::size_t part_count = 10;

  /// Nothing when the pattern is malformed.
  static std::optional<Pattern> compile(std::string_view pattern);

  /// The text must hold no NUL. Most that do not match are told by the pattern's literal start.
  bool matches(std::string_view text) const {
    return may_match(text) && (is_literal_ || run(text, 0).has_value());
  }

  /// The byte that every matching text begins with, when there is one.
  std::optional<char> first_byte() const {
    return anchored_ && !prefix_.empty() ? std::optional(prefix_.front()) : std::nullopt;
  }

  /// The part marked $n; nothing when there is no match or no such part.
  std::optional<std::string_view> part(std::string_view text, std::size_t n) const;
  bool has_part(std::size_t n) const { return n < part_count && groups_[n] != 0; }

  /// The same pattern as a POSIX extended regular expression.
  const std::string& expression() const { return expression_; }

 private:
  class Translator;
  struct Compiled;

  bool may_match(std::string_view text) const {
    return anchored_ ? text.starts_with(prefix_) : text.find(prefix_) != text.npos;
  }
  std::optional<std::string_view> run(std::string_view text, std::size_t group) const;

  std::string expression_;
  std::string prefix_;  ///< What every match begins with.
  bool anchored_ = false;
  bool is_literal_ = true;
  std::array<std::size_t, part_count> groups_{};
  std::shared_ptr<const Compiled> compiled_;
};

}  // namespace platform
