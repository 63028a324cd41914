// Starting and ending the engine.
#pragma once

#include <cstdint>
#include <span>

#include "engine/base/context.h"

namespace orvex {

/// The places in the parameter vector of `zrapiini`. An absent or negative value takes the default.
enum ApiParameter : std::size_t {
  least_extra_pool_parameter,
  wanted_extra_pool_parameter,
  block_budget_parameter,  ///< Only its low 16 bits count.
  unused_parameter,
  search_work_area_parameter,
  spare_parameter,
  cache_entries_parameter,
  message_hook_parameter,  ///< A `MessageHook`.
  flags_parameter,         ///< `ApiFlag` bits.
  remote_connections_parameter,
  options_parameter,  ///< Bit 0: open the spill file.
  api_parameter_count,
};

/// Creates the process's one context. The first two arguments are reserved. 0, or an error number.
int zrapiini(int, int, std::span<const std::intptr_t> parameters, ZRAPIH** api);

/// Ends every service, going on after a failure. 0 when the context is gone; otherwise an error
/// number, and the context stays so that its error state can be read.
int zrapitrm(ZRAPIH* api);

}  // namespace orvex
