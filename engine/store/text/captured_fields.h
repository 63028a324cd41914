// Captured fields: values that filters find in a document and hand over for its catalog record.
//
// Capture is on only while a word pass runs. At other times the calls do nothing and succeed, so
// filters make them unconditionally.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/context.h"

namespace orvex {

struct CapturedField {
  std::uint16_t id = 0;
  std::string value;

  friend bool operator==(const CapturedField&, const CapturedField&) = default;
};

/// Turn capture on and off.
void zrfcinit(ZRAPIH* api);
void zrfcterm(ZRAPIH* api);

/// Starts a document: forgets the fields of the one before.
void zrfcsd(ZRAPIH* api);
/// The values ended since then.
const std::vector<CapturedField>& captured_fields(ZRAPIH* api);

/// Appends each character as `zrcfpf` does, with one look-up of the capture for them all.
int capture_characters(ZRAPIH* api, std::string_view characters);

// External filters call these, so they have C linkage.
extern "C" {

/// 1 while capture is on.
int zrcfgi(ZRAPIH* api);
/// Begins a value of the field `id`.
int zrcfin(ZRAPIH* api, int id);
/// Appends a character. A control character other than ESC and CSI is error 8; more than 64 KB of
/// values in one document is error 14.
int zrcfpf(ZRAPIH* api, int character);
/// Ends the value.
int zrcfte(ZRAPIH* api);

}  // extern "C"

}  // namespace orvex
