/*
 * Brings the engine's one context to life from a vector of numbers and takes it down again.
 * zrapiini resets process-wide settings, turns the vector into ApiSettings and starts the services
 * one after another; the first failure stops the start, and zrapitrm, which also serves a normal
 * end, clears away what was made. The end goes on past failures instead and gathers them in an
 * Outcome, which decides what the caller is told. The pointer zrgapih is shared state: while it is
 * set, no second context can start.
 */
#include "engine/api.h"

#include <memory>

#include "engine/base/dates.h"
#include "engine/base/file_stream.h"
#include "engine/base/handles.h"
#include "engine/base/markup_writer.h"
#include "engine/base/messages.h"
#include "engine/base/objects/block_buffers.h"
#include "engine/base/objects/session_store.h"
#include "engine/base/paths.h"
#include "engine/base/pool.h"
#include "engine/base/record_file.h"
#include "engine/base/search_lists.h"
#include "engine/index/external_filters.h"
#include "engine/index/filter_chain.h"
#include "engine/search/failure.h"
#include "engine/search/session.h"
#include "engine/store/btree/follow_up.h"
#include "engine/store/remote/connections.h"
#include "engine/store/remote/session_stores.h"
#include "engine/store/text/character_classes.h"

namespace orvex {
namespace {

class Parameters {
 public:
  explicit Parameters(std::span<const std::intptr_t> values) : values_(values) {}

  // A place beyond the end of the vector reads as unset, so a short or empty vector is acceptable.
  std::intptr_t word(ApiParameter which) const {
    return which < values_.size() ? values_[which] : ApiSettings::unset;
  }
  // A value below the least one counts as not given. With least 1 and otherwise 8, an absent place
  // and an explicit 0 both give 8, while 3 gives 3.
  std::int32_t at_least(std::int32_t least, ApiParameter which, std::int32_t otherwise) const {
    return word(which) >= least ? static_cast<std::int32_t>(word(which)) : otherwise;
  }

 private:
  std::span<const std::intptr_t> values_;
};

ApiSettings settings_from(const Parameters& given) {
  ApiSettings settings;
  settings.search_work_area = given.at_least(1, search_work_area_parameter, ApiSettings::unset);
  settings.spare = given.at_least(0, spare_parameter, ApiSettings::unset);
  settings.cache_entries = given.at_least(1, cache_entries_parameter, settings.cache_entries);
  // Taken as a raw word, since at_least would cut an address down to 32 bits.
  if (const auto hook = given.word(message_hook_parameter); hook != ApiSettings::unset) {
    settings.message_hook = reinterpret_cast<MessageHook>(hook);  // NOLINT(*-no-int-to-ptr)
  }
  settings.flags = Flags<ApiFlag>::from_word(given.at_least(0, flags_parameter, 0));
  settings.remote_connections =
      given.at_least(0, remote_connections_parameter, settings.remote_connections);
  settings.opens_spill_file = (given.at_least(0, options_parameter, 0) & 1) != 0;
  settings.no_locking = zrugenv("ZRNLOCK").has_value();
  return settings;
}

// These values live outside the context, so a new context would otherwise begin with what an
// earlier one left in them.
void reset_process_settings() {
  zrcsi_intro = '\\';
  zrsquit = Error::none;
  zruddflt();
  zricnini();
  zrfuqini();
}

bool start_pool(ZRAPIH* api, const Parameters& given) {
  constexpr std::size_t light_pool = 512;
  constexpr std::size_t usual_pool = 6144;
  const std::size_t base = api->settings.flags.has(ApiFlag::light) ? light_pool : usual_pool;
  // Both extras are added to the same base: with the usual pool, a wanted extra of 1000 and no
  // least extra pass 7144 and 6144.
  auto pool = zrpminit(api, base + given.at_least(1, wanted_extra_pool_parameter, 0),
                       base + given.at_least(1, least_extra_pool_parameter, 0));
  if (pool) api->state.install<ZRPOOL>(std::move(pool));
  return zrpigph(api) != nullptr;
}

// A step left out by a flag is no failure. After a real one, end_services can run on the partial
// result, because it looks for the session, the store and the spill slot before it closes them.
bool start_services(ZRAPIH* api, const Parameters& given) {
  const auto flags = api->settings.flags;
  if (zrrfinit(api) != 0 || !start_pool(api, given)) return false;
  zrmfits(api, given.at_least(1, block_budget_parameter, default_block_budget));
  if (!flags.has(ApiFlag::no_search_list) && zrusdlst(api) != 0) return false;
  if (!flags.has(ApiFlag::no_temporary_directory) && zrusdtmp(api) != 0) return false;
  if (!flags.has(ApiFlag::light) && zrsiinit(api) != 0) return false;
  if (zrninit(api) != 0) return false;
  api->state.install<SearchLayer>(make_search_layer());
  api->state.install<RemoteStoreDropper>(make_remote_store_dropper());
  api->state.install<FilterChains>(make_filter_chains());
  api->state.install<VocabularyLayer>(make_vocabulary_layer());
  return !api->settings.opens_spill_file || zrrssopn(api) == 0;
}

// The result of a termination, and the error state that goes with it.
class Outcome {
 public:
  explicit Outcome(ZRAPIH* api) : api_(api) {}

  void check(bool succeeded) {
    if (!succeeded && result_ == Error::none) record(Error::system_call);
  }
  // Something left open outranks any other failure.
  void check_released(bool released) {
    if (!released && result_ != Error::in_use) record(Error::in_use);
  }
  void overrule(Error result) { result_ = result; }

  Error result() const { return result_; }
  const ZRERR& cause() const { return cause_; }

 private:
  // Copies the error state at once, because later steps of the ending may overwrite it in the
  // context.
  void record(Error result) {
    result_ = result;
    cause_ = *api_;
  }

  ZRAPIH* api_;
  Error result_ = Error::none;
  ZRERR cause_;
};

Outcome end_services(ZRAPIH* api) {
  Outcome outcome(api);
  outcome.check_released(!any_handle_open(api));
  if (api->state.find<SearchSession>()) outcome.check(zrsiterm(api) == 0);
  // Here any result from 0 up is a success, unlike the neighbouring calls, which must return
  // exactly 0.
  if (session_store(api)) outcome.check(zrsmclse(api) >= 0);
  zrnterm(api);
  zrfslc(api);
  outcome.check(zrgmfcls(api) == 0);
  if (spill_slot(api) != no_slot && zrrsscls(api) != 0) outcome.overrule(zregerr(api));
  zrmftts(api);
  api->state.drop<ZRPOOL>();
  outcome.check_released(zrrfterm(api) == 0);
  outcome.check(zrfclean(api) == 0);
  return outcome;
}

}  // namespace

int zrapiini(int, int, std::span<const std::intptr_t> parameters, ZRAPIH** api) {
  if (!api) return number_of(Error::bad_argument);
  if (zrgapih) return number_of(Error::busy);
  const Parameters given(parameters);
  reset_process_settings();
  zrgapih = std::make_unique<ZRAPIH>().release();
  zrgapih->settings = settings_from(given);
  if (!start_services(zrgapih, given)) {
    // Has to be read first, since a successful zrapitrm destroys the context together with its
    // error.
    const Error error = zregerr(zrgapih);
    zrapitrm(zrgapih);
    return number_of(error);
  }
  *api = zrgapih;
  return 0;
}

int zrapitrm(ZRAPIH* api) {
  if (!api) return number_of(Error::bad_argument);
  const Outcome outcome = end_services(api);
  // After a failure zrgapih stays set as well, so zrapiini answers busy until a later call here
  // succeeds.
  if (outcome.result() != Error::none) {
    zressav(api, outcome.cause());
    return number_of(outcome.result());
  }
  // The layer states are destroyed here while zrgapih still points to their context; it is cleared
  // only afterwards.
  std::unique_ptr<ZRAPIH>{api}.reset();
  zrgapih = nullptr;
  return 0;
}

}  // namespace orvex
