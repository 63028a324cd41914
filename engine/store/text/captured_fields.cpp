#include "engine/store/text/captured_fields.h"

#include <algorithm>
#include <utility>

#include "engine/base/text.h"
#include "engine/store/text/control_sequences.h"

namespace orvex {
namespace {

constexpr Site put_site{697};
constexpr std::size_t largest_value_area = 0xFFFF;

struct Capture {
  bool on = false;
  std::vector<CapturedField> fields;
  CapturedField current;
  /// Counts a terminator for each value, as the catalog will.
  std::size_t bytes = 0;

  int take_byte(ZRAPIH* api) {
    if (bytes == largest_value_area) return fail(api, Error::no_memory, put_site);
    ++bytes;
    return 0;
  }

  int put(ZRAPIH* api, std::uint8_t byte) {
    if (!control::is_graphic(byte) && byte != escape && byte != csi) {
      return fail(api, Error::bad_argument, put_site);
    }
    if (take_byte(api) != 0) return -1;
    current.value += static_cast<char>(byte);
    return 0;
  }
};

Capture& capture(ZRAPIH* api) { return api->state.get<Capture>(); }

}  // namespace

void zrfcinit(ZRAPIH* api) { capture(api) = {.on = true}; }
void zrfcterm(ZRAPIH* api) { capture(api) = {}; }
void zrfcsd(ZRAPIH* api) { capture(api) = {.on = capture(api).on}; }

const std::vector<CapturedField>& captured_fields(ZRAPIH* api) { return capture(api).fields; }

int zrcfgi(ZRAPIH* api) { return capture(api).on; }

int zrcfin(ZRAPIH* api, int id) {
  Capture& state = capture(api);
  if (!state.on) return 0;
  state.current = {};
  if (state.take_byte(api) != 0) return -1;
  state.current.id = static_cast<std::uint16_t>(id);
  return 0;
}

int capture_characters(ZRAPIH* api, std::string_view characters) {
  Capture& state = capture(api);
  if (!state.on) return 0;
  int result = 0;
  for (const std::uint8_t byte : bytes_of(characters))
    result = std::min(result, state.put(api, byte));
  return result;
}

int zrcfpf(ZRAPIH* api, int character) {
  Capture& state = capture(api);
  return state.on ? state.put(api, static_cast<std::uint8_t>(character)) : 0;
}

int zrcfte(ZRAPIH* api) {
  Capture& state = capture(api);
  CapturedField ended = std::exchange(state.current, {});
  if (ended.id != 0) state.fields.push_back(std::move(ended));
  return 0;
}

}  // namespace orvex
