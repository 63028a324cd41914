// Sets of the bits that an enum names.
#pragma once

#include <type_traits>

namespace platform {

template <typename Bit>
class Flags {
 public:
  using Word = std::underlying_type_t<Bit>;

  constexpr Flags() = default;
  constexpr Flags(Bit bit) : word_(static_cast<Word>(bit)) {}
  /// The set as a file, a packet or a caller of numbers holds it.
  static constexpr Flags from_word(Word word) { return static_cast<Bit>(word); }

  constexpr Word word() const { return word_; }
  constexpr bool empty() const { return word_ == 0; }
  constexpr bool has(Flags all) const { return (word_ & all.word_) == all.word_; }
  constexpr bool has_any(Flags some) const { return (word_ & some.word_) != 0; }
  constexpr Flags without(Flags bits) const { return from_word(word_ & ~bits.word_); }

  constexpr void set(Flags bits, bool on = true) { *this = on ? *this | bits : without(bits); }
  constexpr void clear(Flags bits) { set(bits, false); }

  friend constexpr Flags operator|(Flags a, Flags b) { return from_word(a.word_ | b.word_); }
  friend constexpr Flags operator&(Flags a, Flags b) { return from_word(a.word_ & b.word_); }
  friend constexpr bool operator==(Flags, Flags) = default;

 private:
  Word word_ = 0;
};

}  // namespace platform

/// Lets `Bit::a | Bit::b` make a set. It stands after the enum, in the enum's namespace.
#define AVERIN_FLAG_BITS(Bit)                                                 \
  [[maybe_unused]] constexpr ::platform::Flags<Bit> operator|(Bit a, Bit b) { \
    return ::platform::Flags<Bit>(a) | b;                                     \
  }                                                                           \
  static_assert(std::is_enum_v<Bit>)
