#include "engine/index/filter_table.h"

#include "engine/base/text.h"
#include "engine/index/external_filters.h"
#include "engine/index/filters/filters.h"

namespace orvex {
namespace {

constexpr Site look_up_site{1219};

constexpr FilterRow built_in[] = {
    {"s*", open_file_filter, describe_file_filter},
    {"zs", stringz_ropen},
    {"ps", zrfpsopn},
    {"ckv", kv_opn},
    {"chtml", htxopen},
    {"t", zrftopen},
    {"wp", zrfwpop, zrfwpin},
    {"nt*", zrfntop},
    {"h", zrfhopen},
    {"r", zrfrcopn},
    {"l", zrflbop, zrflbin},
    {"ww", zrfwwop2, zrfwwin2},
    {"dc*", zrfdcop, zrfdcin},
    {"rl", zrfrlfop, zrfrlfin},
    {"rc", zrfrcopn},
};

int find_built_in(ZRAPIH*, std::string_view text, Filter& filter) {
  for (const FilterRow& row : zrfilttab) {
    if (zrfnmcmp(row.name, text) != 0) continue;
    filter = {row.open, row.info};
    return 0;
  }
  return filter_unknown;
}

}  // namespace

constinit const std::span<const FilterRow> zrfilttab = built_in;

ZRFILE::Shape FilterCall::shape() const {
  return {static_cast<std::size_t>(layer.buffer_size),
          static_cast<std::size_t>(layer.position_words),
          !layer.flags.has(FilterFlag::no_saved_position)};
}

int zrfnmcmp(std::string_view name, std::string_view text) {
  const auto at = [](std::string_view bytes, std::size_t i) {
    return i < bytes.size() ? static_cast<signed char>(bytes[i]) : 0;
  };
  for (std::size_t i = 0; at(name, i) != '*'; ++i) {
    if (i == name.size()) return i == text.size() || is_one_of(text[i], "!/:") ? 0 : -1;
    if (at(name, i) != at(text, i) || i == text.size()) return at(name, i) < at(text, i) ? -1 : 1;
  }
  return 0;
}

int zrfvalid(ZRAPIH* api, std::string_view text, Filter& filter, bool external_first) {
  int result = (external_first ? find_external_filter : find_built_in)(api, text, filter);
  if (result == filter_unknown) {
    result = (external_first ? find_built_in : find_external_filter)(api, text, filter);
  }
  if (result > 0) zreserr(api, Error::unknown_filter, look_up_site);
  return result;
}

int zrfiltfn() { return 0; }

}  // namespace orvex
