// Filter chains: the stack of streams through which a document is read.
//
// A filter list is  name[/options]:name[/options]...[!argument],  the outermost layer first. Unless
// the last filter reads the file itself, the file filter "s" is put below it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/base/stream.h"
#include "engine/store/upper_layers.h"

namespace orvex {

inline constexpr std::size_t longest_filter_list = 255;

/// Opens a chain over the file at `parent`. 0; else `chain` is null and the error is set.
int zrfhop(ZRAPIH* api, const std::string& parent, std::string_view filters, ChainOptions options,
           Stream& chain);
/// The same without options; null on failure.
Stream zrfopn(ZRAPIH* api, const std::string& parent, std::string_view filters);
/// Opens a chain whose last filter, a file filter, takes over an open slot.
Stream zrfdopen(ZRAPIH* api, int slot, std::string_view filters);

/// Each layer's text, outermost first: from its name to the end of the list.
std::vector<std::string_view> layer_texts(std::string_view filters);

/// False when opening the list could change the file, or would take over an open slot. A chain that
/// is opened for indexing or an enquiry is refused then.
bool only_reads(std::string_view filters);

/// What `zrapiini` installs for the collections.
std::unique_ptr<FilterChains> make_filter_chains();

}  // namespace orvex
