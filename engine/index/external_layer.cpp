/*
 * Makes a library's C functions look like a built-in filter. The info function, if there is one,
 * fills in the layer's description. The open function then gets either a new `ExternalLayer` or
 * the stream below. In a new layer it installs its operations, and each stream call goes to the
 * installed one or else to the default of `ZRFILE`.
 */
#include "engine/index/external_layer.h"

namespace orvex {
namespace {

constexpr Site open_site{114};

// Asking for no areas is not enough: if the layers below have position words and the flag does not
// waive them, a layer is still needed to save them.
bool needs_no_layer(const ZRFDESC& layer) {
  const bool saves_words = !layer.flags.has(FilterFlag::no_saved_position) && layer.inner_words > 0;
  return layer.buffer_size == 0 && layer.position_words == 0 && layer.state_size == 0 &&
         layer.extra_size == 0 && !saves_words;
}

int open_external(ExternalOpen* open, const FilterCall& call, Stream& chain) {
  const std::string text(call.text);
  // This lives only as long as the open call, so the library must not keep its address.
  int scratch = 0;
  if (chain && needs_no_layer(call.layer)) {
    return open(call.parent.c_str(), text.c_str(), chain.get(), &scratch);
  }
  auto owned = std::make_unique<ExternalLayer>(call, std::move(chain));
  ExternalLayer& layer = *owned;
  // The chain owns the layer before the library sees it, so a failed open leaves nothing for this
  // function to release.
  chain = std::move(owned);
  if (const int result = open(call.parent.c_str(), text.c_str(), &layer, &scratch)) return result;
  // This has to wait until after the open call, which is what installs tell and seek. One without
  // the other does not count.
  const bool default_serves =
      layer.buffer.size() <= filter_buffer_size && call.shape().saves_position;
  const bool has_own = layer.operations.tell && layer.operations.seek;
  return default_serves || has_own ? 0 : fail(call.api, Error::unsupported, open_site);
}

}  // namespace

ExternalLayer::ExternalLayer(const FilterCall& call, Stream inner)
    : ZRFILE(call.api, call.shape(), std::move(inner)),
      state(call.layer.state_size),
      extra(call.layer.extra_size) {}

// An installed operation replaces the default, which is not run as well.
int ExternalLayer::close() { return operations.close ? operations.close(this) : ZRFILE::close(); }
int ExternalLayer::fill() { return operations.fill ? operations.fill(this) : ZRFILE::fill(); }

int ExternalLayer::flush(int c) {
  return operations.flush ? operations.flush(c, this) : ZRFILE::flush(c);
}

int ExternalLayer::tell(std::span<PositionWord> words) {
  return operations.tell ? operations.tell(this, words.data()) : ZRFILE::tell(words);
}

int ExternalLayer::seek(std::span<const PositionWord> words) {
  return operations.seek ? operations.seek(this, words.data()) : ZRFILE::seek(words);
}

// There is no default here, so `has_attributes` must be true before this is called.
int ExternalLayer::attributes(const std::string& parent, std::string_view filter_text,
                              AttributeMask request, ZRFATTR& answer) {
  return operations.attributes(this, parent.c_str(), std::string(filter_text).c_str(), request,
                               &answer);
}

Filter external_filter(ExternalOpen* open, ExternalInfo* info) {
  Filter filter{
      [open](const FilterCall& call, Stream& chain) { return open_external(open, call, chain); }};
  if (!info) return filter;
  // The call is taken by reference, because the info function writes its sizes and flags into the
  // `layer` of that call.
  filter.info = [info](FilterCall& call) {
    return info(call.api, call.parent.c_str(), std::string(call.text).c_str(), &call.layer);
  };
  return filter;
}

}  // namespace orvex
