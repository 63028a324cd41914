#include "engine/api.h"

#include <memory>

#include "engine/base/file_stream.h"
#include "engine/base/handles.h"
#include "engine/base/paths.h"
#include "engine/base/record_file.h"
#include "engine/base/search_lists.h"

namespace orvex {
namespace {

class Parameters {
 public:
  explicit Parameters(std::span<const std::intptr_t> values) : values_(values) {}

  std::intptr_t word(ApiParameter which) const {
    return which < values_.size() ? values_[which] : ApiSettings::unset;
  }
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

bool start_services(ZRAPIH* api) {
  const auto flags = api->settings.flags;
  if (zrrfinit(api) != 0) return false;
  if (!flags.has(ApiFlag::no_search_list) && zrusdlst(api) != 0) return false;
  if (!flags.has(ApiFlag::no_temporary_directory) && zrusdtmp(api) != 0) return false;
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
  zrfslc(api);
  if (spill_slot(api) != no_slot && zrrsscls(api) != 0) outcome.overrule(zregerr(api));
  outcome.check_released(zrrfterm(api) == 0);
  return outcome;
}

}  // namespace

int zrapiini(int, int, std::span<const std::intptr_t> parameters, ZRAPIH** api) {
  if (!api) return number_of(Error::bad_argument);
  if (zrgapih) return number_of(Error::busy);
  const Parameters given(parameters);
  zrgapih = std::make_unique<ZRAPIH>().release();
  zrgapih->settings = settings_from(given);
  if (!start_services(zrgapih)) {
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
  if (outcome.result() != Error::none) {
    zressav(api, outcome.cause());
    return number_of(outcome.result());
  }
  std::unique_ptr<ZRAPIH>{api}.reset();
  zrgapih = nullptr;
  return 0;
}

}  // namespace orvex
