// The error state: which failure, its detail, and who raised it.
//
// A successful call never clears the state, so it is read only after a call has reported failure.
#pragma once

#include <cerrno>
#include <cstdint>
#include <optional>

namespace orvex {

/// The numbers are exit statuses of `trawl` and travel to and from remote servers.
enum class Error : std::int32_t {
  none = 0,
  system_call = 2,
  exists = 3,
  cannot_open_for_writing = 4,
  cannot_open_for_reading = 5,
  cannot_read = 6,
  cannot_write = 7,
  bad_argument = 8,
  unknown_collection = 9,
  not_found = 10,
  unknown_name = 11,
  syntax = 12,
  too_long = 13,
  no_memory = 14,
  no_access = 15,
  busy = 16,
  catalog_unreadable = 17,
  catalog_unwritable = 18,
  tree_unreadable = 19,
  tree_unwritable = 20,
  end_of_data = 22,
  update_unfinished = 23,
  stream_closed = 25,
  file_too_big = 26,
  not_indexed = 27,
  catalog_inconsistent = 28,
  record_filtered_out = 29,
  cannot_seek = 32,
  nothing_to_undelete = 35,
  value_does_not_fit = 36,
  interrupted = 37,
  tree_node_damaged = 38,
  missing_item = 39,
  not_a_catalog = 40,
  bad_catalog_index = 41,
  no_space = 42,
  wrong_kind = 43,
  number_too_wide = 44,
  record_does_not_fit = 45,
  work_area_exhausted = 46,
  end_of_network = 47,
  dictionary_being_updated = 48,
  cannot_remove = 50,
  locked = 51,
  index_damaged = 52,
  vocabulary_entry_damaged = 53,
  no_result_list = 54,
  unclosed_quote = 55,
  contents_differ = 56,
  bad_query = 58,
  unsupported = 62,
  not_open = 63,
  catalog_held = 64,
  network = 65,
  bad_handle = 67,
  wrong_tree_file = 69,
  bad_field_id = 70,
  bad_field_value = 71,
  record_stream_open = 72,
  no_sort_key = 73,
  catalog_too_old = 74,
  catalog_version = 75,
  not_available = 76,
  empty_handle = 77,
  not_a_multi_object_file = 78,
  not_for_sets = 79,
  unknown_filter = 80,
  no_hits = 81,
  no_hits_to_sort = 82,
  server_too_old = 83,
  in_use = 84,
  missing_entry_point = 85,
  filter_library = 86,
  counted_only = 87,
  host_string_loop = 88,
  document_unreadable = 89,
  files_still_open = 90,
  spill_failed = 92,
};

constexpr int number_of(Error error) { return static_cast<int>(error); }

/// Who raised an error: a numbered call site, printed "[n]", or a name of static lifetime.
struct Site {
  std::int32_t number = 0;
  const char* name = nullptr;

  static constexpr Site named(const char* name) { return {0, name}; }
  friend constexpr bool operator==(Site, Site) = default;
};

struct ZRERR {
  Error zrerrno = Error::none;
  std::int32_t sub_error = 0;  ///< An errno, a network failure's class, or a lower engine error.
  Site who;

  friend constexpr bool operator==(const ZRERR&, const ZRERR&) = default;
};

/// The result of a call that was given no context, and so has nowhere to record an error.
inline constexpr int no_context = -200;

inline Error zregerr(const ZRERR* state) { return state->zrerrno; }
inline std::int32_t zregsub(const ZRERR* state) { return state->sub_error; }
inline Site zregwho(const ZRERR* state) { return state->who; }

/// Clears the state.
inline int zrecall(ZRERR* state) {
  *state = {};
  return 0;
}

/// Passes a lower failure on under one's own name.
inline Site zreswho(ZRERR* state, Site who) { return state->who = who; }

/// Raises an error; the sub-error keeps its value.
inline void zreserr(ZRERR* state, Error error, Site who) {
  state->zrerrno = error;
  state->who = who;
}

inline Error zresall(ZRERR* state, Error error, std::int32_t sub_error, Site who) {
  *state = {error, sub_error, who};
  return error;
}

/// Copy the state out and back in.
inline Site zregsav(const ZRERR* state, ZRERR& saved) { return (saved = *state).who; }
inline void zressav(ZRERR* state, const ZRERR& saved) { *state = saved; }

/// Get and set the system's errno.
inline int zregerno() { return errno; }
inline int zreserno(int value) { return errno = value; }

/// Raises an error and gives the usual result of a failed call.
inline int fail(ZRERR* state, Error error, Site who) {
  zreserr(state, error, who);
  return -1;
}

inline int fail(ZRERR* state, Error error, std::int32_t sub_error, Site who) {
  zresall(state, error, sub_error, who);
  return -1;
}

/// The same for a function that answers whether it succeeded: raises an error and gives false.
inline bool reject(ZRERR* state, Error error, Site who) {
  zreserr(state, error, who);
  return false;
}

/// Refuses the argument at `position`, the context counting as 0.
inline int refuse_argument(ZRERR* state, int position, Site who) {
  constexpr int first_code = -300;
  zreserr(state, Error::bad_argument, who);
  return first_code - position;
}

/// Puts the state back as it was when the keeper was made, so that clean-up cannot hide a failure.
class ErrorKeeper {
 public:
  explicit ErrorKeeper(ZRERR* state) : state_(state), kept_(*state) {}
  ErrorKeeper(const ErrorKeeper&) = delete;
  ErrorKeeper& operator=(const ErrorKeeper&) = delete;
  ~ErrorKeeper() { *state_ = kept_; }

 private:
  ZRERR* state_;
  ZRERR kept_;
};

/// For a run of steps that goes on after a failure and reports the first.
class FirstFailure {
 public:
  explicit FirstFailure(ZRERR* state) : state_(state) {}

  void check(bool succeeded) {
    if (!succeeded && !first_) first_ = *state_;
  }
  bool failed() const { return first_.has_value(); }

  /// 0, or -1 with the first failure back in the state.
  int result() const {
    if (first_) *state_ = *first_;
    return first_ ? -1 : 0;
  }

 private:
  ZRERR* state_;
  std::optional<ZRERR> first_;
};

}  // namespace orvex
