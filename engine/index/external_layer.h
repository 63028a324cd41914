// What a filter in a shared library is written against.
//
// The library exports an open operation, and perhaps an info operation, with C linkage. The open
// operation installs a fill or a flush operation in its layer. These call back into the engine's
// stream calls (`zrfbinit`, `zrfbchk` and the others with C linkage), which the programs export.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/index/filter_table.h"

namespace orvex {

class ExternalLayer final : public ZRFILE {
 public:
  /// Each is as the member of `ZRFILE`; null keeps the default. A layer with a buffer above 255
  /// bytes, or one that saves no position, must supply its own tell and seek.
  struct Operations {
    int (*close)(ExternalLayer* layer);
    int (*fill)(ExternalLayer* layer);
    int (*flush)(int c, ExternalLayer* layer);
    int (*tell)(ExternalLayer* layer, PositionWord* words);
    int (*seek)(ExternalLayer* layer, const PositionWord* words);
    int (*attributes)(ExternalLayer* layer, const char* parent, const char* text,
                      AttributeMask request, ZRFATTR* answer);
  };

  ExternalLayer(const FilterCall& call, Stream inner);

  int close() override;
  int fill() override;
  int flush(int c) override;
  int tell(std::span<PositionWord> words) override;
  int seek(std::span<const PositionWord> words) override;
  bool has_attributes() const override { return operations.attributes != nullptr; }
  int attributes(const std::string& parent, std::string_view filter_text, AttributeMask request,
                 ZRFATTR& answer) override;

  Operations operations{};
  /// The two areas that the info operation asked for: zeroed, and aligned for any type.
  std::vector<std::byte> state;
  std::vector<std::byte> extra;
};

extern "C" {
/// Both give 0, or another value after setting the error. `scratch` is a word of the filter's own.
/// A filter that asks for no areas at all gets the layer below instead of one of its own.
using ExternalInfo = int(ZRAPIH* api, const char* parent, const char* text, ZRFDESC* layer);
using ExternalOpen = int(const char* parent, const char* text, ZRFILE* layer, int* scratch);
}

/// The filter that a library's entry points make; `info` may be null.
Filter external_filter(ExternalOpen* open, ExternalInfo* info);

}  // namespace orvex
