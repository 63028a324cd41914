/*
 * Builds a stack of streams from a list of filters parted by colons, the rightmost being nearest
 * the file. `zrfhop` checks the list, plans the layers from the innermost outwards, and only then
 * opens them in that same order, each over the stream made so far. The other ways of opening a
 * chain here go through it.
 */
#include "engine/index/filter_chain.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/base/file_stream.h"
#include "engine/base/format.h"
#include "engine/index/filter_table.h"

namespace orvex {
namespace {

constexpr Site open_site{114};

constexpr std::string_view file_filter = "s";
constexpr int bad_description = -400;
constexpr int valid_flag_bits = 0x1F;
constexpr std::size_t slot_digits = 5;

struct Layer {
  Filter filter;
  FilterCall call;
};

// The flag word may use its five low bits only, so 0x20 is refused. Buffer size and position words
// have an upper limit as well, while the state and extra sizes need only not be negative.
bool is_sound(const ZRFDESC& layer) {
  const auto in_range = [](int size) {
    return size >= 0 && std::cmp_less_equal(size, largest_filter_area);
  };
  return (layer.flags.word() & ~valid_flag_bits) == 0 && in_range(layer.buffer_size) &&
         in_range(layer.position_words) && layer.state_size >= 0 && layer.extra_size >= 0;
}

// The layers of a chain, innermost first. All are known to be possible before any is opened, since
// opening one may create or empty a file.
class ChainPlan {
 public:
  ChainPlan(ZRAPIH* api, const std::string& parent, ChainOptions options)
      : api_(api), parent_(parent), options_(options) {}

  int add(std::string_view text) {
    Layer layer{.call = {api_, parent_, text}};
    ZRFDESC& description = layer.call.layer;
    // Set before the info operation runs, so that it can count on the words of the layers below.
    // Over layers with 1 and 2 position words, a third one sees 3.
    description.inner_words = words_;
    description.option = static_cast<int>(options_.purpose);
    if (zrfvalid(api_, text, layer.filter, options_.external_first) != 0) return -1;
    if (layer.filter.info && layer.filter.info(layer.call) != 0) return -1;
    if (!is_sound(description)) {
      zreserr(api_, Error::bad_argument, open_site);
      return bad_description;
    }
    // A filter that reads the file itself has no use for a stream below it, so it may only be the
    // innermost.
    if (description.flags.has(FilterFlag::reads_file) && !layers_.empty()) {
      return fail(api_, Error::busy, open_site);
    }
    words_ += description.position_words;
    layers_.push_back(std::move(layer));
    return 0;
  }

  // Needs at least one layer, so call it only after an `add` that succeeded.
  bool reads_file() const { return layers_.front().call.layer.flags.has(FilterFlag::reads_file); }
  void clear() {
    layers_.clear();
    words_ = 0;
  }

  int open(Stream& chain) const {
    // Layers gather in a local stream, and `chain` is set once all are open, so a failure half way
    // does not hand out part of a chain.
    Stream opened;
    for (const Layer& layer : layers_) {
      if (const int result = layer.filter.open(layer.call, opened); result != 0) return result;
      if (!opened) return fail(api_, Error::unsupported, open_site);
      if (layer.call.shape().saves_position && opened->save_position() != 0) return -1;
    }
    chain = std::move(opened);
    return 0;
  }

 private:
  ZRAPIH* api_;
  const std::string& parent_;
  ChainOptions options_;
  std::vector<Layer> layers_;
  int words_ = 0;
};

// The innermost filter is added first to learn whether it reads the file. For "a:b", if "b" does
// not, the plan is emptied, the plain file filter goes in, and "b" is added again on top of it,
// then "a:b". Its info operation therefore runs twice, the second time with the file filter's
// words counted.
int plan_layers(ZRAPIH* api, std::string_view filters, ChainPlan& plan) {
  const auto texts = layer_texts(filters);
  if (const int result = plan.add(texts.back()); result != 0) return result;
  const bool needs_file_filter = !plan.reads_file();
  if (needs_file_filter) {
    // The list must have room for ":s", although that is never added to it.
    if (filters.size() + 2 >= longest_filter_list) return fail(api, Error::too_long, open_site);
    plan.clear();
    if (const int result = plan.add(file_filter); result != 0) return result;
  }
  for (auto text = texts.rbegin() + (needs_file_filter ? 0 : 1); text != texts.rend(); ++text) {
    if (const int result = plan.add(*text); result != 0) return result;
  }
  return 0;
}

class Chains final : public FilterChains {
 public:
  int open(ZRAPIH* api, const std::string& path, std::string_view filters, ChainOptions options,
           Stream& chain) override {
    return zrfhop(api, path, filters, options, chain);
  }

  bool knows(ZRAPIH* api, std::string_view filters) override {
    Filter filter;
    return filters.empty() || zrfvalid(api, filters, filter) == 0;
  }
};

}  // namespace

// Each text runs from its filter to the end of the list, outermost first. A "!" begins an argument
// whose colons part nothing: "a:b!c:d" gives "a:b!c:d" and "b!c:d". The views point into
// `filters`, which must outlive them.
std::vector<std::string_view> layer_texts(std::string_view filters) {
  const std::size_t argument = filters.find('!');
  std::vector<std::string_view> texts{filters};
  for (std::size_t colon = filters.find(':'); colon < argument;
       colon = filters.find(':', colon + 1)) {
    texts.push_back(filters.substr(colon + 1));
  }
  return texts;
}

// The mode is looked at in each layer whose text begins with "s" in either case, not just in the
// innermost.
bool only_reads(std::string_view filters) {
  return std::ranges::none_of(layer_texts(filters), [](std::string_view text) {
    return (text.starts_with('s') || text.starts_with('S')) && mode_is_unsafe_for_documents(text);
  });
}

// An empty list means the plain file filter. Given a context, `chain` is emptied first, so after a
// failure it holds no stream from an earlier call.
int zrfhop(ZRAPIH* api, const std::string& parent, std::string_view filters, ChainOptions options,
           Stream& chain) {
  if (!api) return no_context;
  chain.reset();
  // A read error left by another document would make this one's end look like a failure.
  zrecall(api);
  if (filters.size() > longest_filter_list) return fail(api, Error::too_long, open_site);
  if (options.purpose != ChainPurpose::unstated && !only_reads(filters)) {
    return fail(api, Error::bad_argument, open_site);
  }
  ChainPlan plan(api, parent, options);
  const int result = plan_layers(api, filters.empty() ? file_filter : filters, plan);
  return result == 0 ? plan.open(chain) : result;
}

// The result code is dropped: a failure shows as an empty stream, with the error left in the
// context.
Stream zrfopn(ZRAPIH* api, const std::string& parent, std::string_view filters) {
  Stream chain;
  zrfhop(api, parent, filters, {}, chain);
  return chain;
}

// The slot goes at the end of the list, where the innermost filter stands: "s" with slot 3 becomes
// "s#3". The path is empty.
Stream zrfdopen(ZRAPIH* api, int slot, std::string_view filters) {
  return zrfopn(api, "", std::string(filters) + '#' + zrfmtl(slot, Padding::none, slot_digits));
}

std::unique_ptr<FilterChains> make_filter_chains() { return std::make_unique<Chains>(); }

}  // namespace orvex
