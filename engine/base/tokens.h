// Readers for the engine's own text files and for its markup, straight from a stream.
//
// Escape notation:  \" \[ \] \' \: and \b \f \n \r \t  the character, "escaped"
//                   \E ESC   \C CSI   \0xhh \Fxhh hexadecimal   \ooo \Foo octal   ^X control
// An escaped character comes back negated, so that it is never taken for a delimiter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/stream.h"

namespace orvex {

enum class EscapeMode {
  plain,  ///< Only \F escapes are translated, to ASCII.
  input,  ///< Carriage returns are dropped, and what is not ASCII becomes "~".
};

/// The next character, escapes decoded; -1 at the end. `first` is one already read, or 0.
int zrnxtc(ZRFILE* stream, int first = 0, EscapeMode mode = EscapeMode::plain);
/// The same without any translation.
int zrfnxtc(ZRFILE* stream, int first = 0);

inline constexpr int unclosed_token = -2;

/// Reads a bare or quoted token and returns its length; -1 when the data ends before a delimiter
/// does, or `unclosed_token`. Adds the line feeds passed to `lines`.
int zrufcs(ZRFILE* stream, std::string& token, int* lines = nullptr);
/// The same, decoding with `zrnxtc`.
int zruscs(ZRFILE* stream, std::string& token, int* lines = nullptr);

/// Reads a decimal number. The error state is then clear, or `end_of_data` when the data ended.
std::int32_t zrufis(ZRFILE* stream, int* lines = nullptr);
std::int32_t zrufls(ZRFILE* stream, int* lines = nullptr);

enum class Delimited : std::uint8_t { decode_escapes = 0x01, skip_leading = 0x02 };
AVERIN_FLAG_BITS(Delimited);

/// Reads up to a delimiter, which stays unread and is returned; -1 at the end. After `size` - 1
/// characters it raises `too_long` and returns the character that did not fit.
int zrugstr(ZRFILE* stream, std::string& text, std::size_t size, std::string_view delimiters,
            Flags<Delimited> how = {});

/// Skips white space, and returns the next character, unread.
int zruskws(ZRFILE* stream, int& skipped, int* lines = nullptr);

/// The body of a control sequence: parameters, intermediate bytes, a final byte.
struct ControlSequence {
  static constexpr std::int32_t largest_number = 65520;
  /// The parameters that these characters stand for.
  static constexpr std::int32_t colon = 65535;
  static constexpr std::int32_t less = 65533;
  static constexpr std::int32_t equals = 65532;
  static constexpr std::int32_t greater = 65531;
  static constexpr std::int32_t question_mark = 65530;

  int final_byte = no_byte;
  int intermediate = 0;  ///< The byte that ended the parameters, if it is one.
  std::vector<std::int32_t> parameters;
};

/// Asks `zrucseq` for the sequence's own bytes, CSI first.
struct SequenceCopy {
  /// What becomes of a sequence that does not fit in `room` bytes, less one for a NUL.
  enum class IfShort {
    cut,      ///< The copy is CSI and the final byte.
    restore,  ///< The stream goes back to the sequence, CSI pushed back; the result is -1.
    report,   ///< Cut, and the result is the negative of the bytes lacking.
  };

  std::size_t room = std::string::npos;
  IfShort if_short = IfShort::cut;
  std::string text{};
};

/// Reads a sequence after its introducer. 2 plus the number of parameters; 1 when there were more
/// than `most_parameters`; -1 at the end of the data.
int zrucseq(ZRFILE* stream, ControlSequence& sequence, std::size_t most_parameters,
            SequenceCopy* copy = nullptr);

}  // namespace orvex
