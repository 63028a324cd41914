// The message catalog `orvex.zrc`: named sets of numbered texts. The engine's own is "defmsg".
//
// The catalog is a big-endian multi-object file. A set is a named index object of 4-byte records
//
//   1       the tag FE FE FE 00
//   2       b, the number of the record for message 1
//   3       the number of the text object
//   b ...   the stream position of message 1, 2, ... in the text object; 0 for none
//
// and a text object: the set's name and then the messages, each ended by a NUL.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/objects/records.h"

namespace orvex {

/// The text of a message of "defmsg". When it cannot be read, a text that says so, and the error
/// state tells why; otherwise the error state is left alone.
std::string zrutgm(ZRAPIH* api, int number);
/// The same without a last line feed.
std::string zrutgn(ZRAPIH* api, int number);
/// For messages that are data: nothing when it cannot be read. Never changes the error state.
std::optional<std::string> message_text(ZRAPIH* api, int number);
/// The system's text for an errno.
std::string zrutge(ZRAPIH* api, int system_error);

struct ZRMSGSET {
  ZRMSGSET(ZRMF* catalog, int slot) : file(catalog), index_slot(slot) {}
  ~ZRMSGSET();

  ZRMF* file;
  int index_slot;
  std::int32_t first_record = 0;
  Stream texts;
};

/// The failure of `zrumopn` for a catalog that may not be read, and of `zrumget` for a long text.
inline constexpr int message_refused = -2;

/// Opens a set. It must be closed before the catalog is.
int zrumopn(ZRAPIH* api, std::string_view name, std::unique_ptr<ZRMSGSET>& set);
/// Reads a message of at most `size` stored bytes. `missing_item` when the set has no such number.
int zrumget(ZRAPIH* api, ZRMSGSET* set, int number, std::string& text, std::size_t size = 256);
/// Closes a set.
int zrumcls(ZRAPIH* api, std::unique_ptr<ZRMSGSET> set);

/// Opens "defmsg" unless it is open.
int zrgmopen(ZRAPIH* api);
/// Close it and the catalog.
int zrgmfcls(ZRAPIH* api);
inline int zrgmclos(ZRAPIH* api) {
  zrgmfcls(api);
  return 0;
}

/// The tag that begins a set's index.
constexpr std::array<std::uint8_t, 4> zrgetmgc() { return {0xFE, 0xFE, 0xFE, 0x00}; }

/// Adds a set to a catalog. The texts are stored as they are, escapes and all.
int write_message_set(ZRMF* catalog, std::string_view name,
                      const std::map<int, std::string>& texts);

}  // namespace orvex
