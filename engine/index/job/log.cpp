/*
 * Writes the text log of an index job: a banner at each end and, between them, explanations of the
 * error that the context holds. A table maps an error to a message and to the detail that goes
 * with it; an error without a row gets a general line with the label of the failed call. The log
 * has to be opened first, as closing it works on the open stream, and closing also reports lines
 * that were lost earlier.
 */
#include "engine/index/job/log.h"

#include <algorithm>

#include "engine/base/dates.h"

namespace orvex {
namespace {

constexpr Site open_site{1318};
constexpr Site close_site{1319};
// The time text is cut to this length for the banner; a shorter text would be kept whole, since
// substr stops at the end.
constexpr std::size_t time_stamp_length = 19;
#if defined(__i386__) || defined(__x86_64__)
constexpr std::string_view engine_version = "6.0F25";
#else
constexpr std::string_view engine_version = "6.0F15";
#endif

/// What a message gets after the program's name.
enum class Detail { name, cause, cause_and_label, catalog, network_driver, nothing };

// A row that gives only an error and a message gets the name as its detail, through the default
// member initializer.
struct Explanation {
  Error error;
  IndexMessage message;
  Detail detail = Detail::name;
};

// Errors 1 and 24 have no names, since only a remote server raises them.
constexpr Explanation explanations[] = {
    {Error{1}, IndexMessage::failed},
    {Error::exists, IndexMessage::exists},
    {Error::cannot_open_for_writing, IndexMessage::cannot_open_for_writing, Detail::cause},
    {Error::cannot_open_for_reading, IndexMessage::cannot_open_for_reading, Detail::cause},
    {Error::cannot_read, IndexMessage::read_failed, Detail::cause_and_label},
    {Error::cannot_write, IndexMessage::write_failed, Detail::cause},
    {Error::unknown_collection, IndexMessage::unknown_collection},
    {Error::unknown_name, IndexMessage::unknown_name},
    {Error::syntax, IndexMessage::syntax},
    {Error::too_long, IndexMessage::too_long},
    {Error::no_memory, IndexMessage::no_memory},
    {Error::no_access, IndexMessage::no_access},
    {Error::catalog_unreadable, IndexMessage::cannot_open_for_reading, Detail::catalog},
    {Error::not_a_catalog, IndexMessage::cannot_open_for_reading, Detail::catalog},
    {Error::bad_catalog_index, IndexMessage::cannot_open_for_reading, Detail::catalog},
    {Error::catalog_unwritable, IndexMessage::cannot_open_for_writing, Detail::catalog},
    {Error::update_unfinished, IndexMessage::update_unfinished},
    {Error{24}, IndexMessage::not_ready},
    {Error::file_too_big, IndexMessage::file_too_big, Detail::nothing},
    {Error::catalog_inconsistent, IndexMessage::catalog_inconsistent},
    {Error{59}, IndexMessage::catalog_inconsistent},
    {Error::cannot_seek, IndexMessage::seek_failed, Detail::cause_and_label},
    {Error::nothing_to_undelete, IndexMessage::nothing_to_undelete},
    {Error::value_does_not_fit, IndexMessage::record_too_large},
    {Error::no_space, IndexMessage::no_space},
    {Error::number_too_wide, IndexMessage::catalog_full},
    {Error::end_of_network, IndexMessage::network_ended, Detail::network_driver},
    {Error::index_damaged, IndexMessage::index_damaged},
    {Error::catalog_held, IndexMessage::catalog_held},
    {Error::network, IndexMessage::network_failure, Detail::nothing},
};

}  // namespace

std::string zrbmsg(ZRAPIH* api, IndexMessage message) {
  const std::string now = zrudntos(zrutime(), Date::unix_time | Date::long_form);
  return message_line(api, message, now.substr(0, time_stamp_length), engine_version);
}

int IndexLog::open(const std::string& path, bool afresh) {
  // Mode "w" empties an existing log and "a" adds to it; the "e" closes the descriptor on exec, so
  // that child processes do not inherit it.
  file_.reset(std::fopen(path.c_str(), afresh ? "we" : "ae"));
  if (!file_)
    return fail(api_, errno == EACCES ? Error::no_access : Error::cannot_open_for_writing, errno,
                open_site);
  zruputs(zrbmsg(api_, IndexMessage::job_started), stream());
  // Puts the start on record at once, even if the job is killed before the buffer fills.
  std::fflush(stream());
  return 0;
}

int IndexLog::close() {
  zruputs(zrbmsg(api_, IndexMessage::job_ended), stream());
  // The stream's error flag stays set, so a line lost long before is noticed here even when this
  // flush succeeds.
  if (std::fflush(stream()) != 0 || std::ferror(stream())) {
    // Saved before the reset, since closing the file may change errno.
    const int cause = errno;
    file_.reset();
    return fail(api_, write_error(cause), cause, close_site);
  }
  // The pointer is released so that the result of fclose can be seen and the file is not closed a
  // second time.
  return std::fclose(file_.release()) == 0 ? 0 : fail(api_, Error::system_call, errno, close_site);
}

std::string IndexLog::cause() const {
  // The context's own system code goes first, and errno serves when that is 0. It is read before
  // the calls below can change it.
  const int system_error = zregsub(api_) != 0 ? zregsub(api_) : errno;
  const ErrorKeeper keeper(api_);
  return zrutge(api_, system_error);
}

void IndexLog::zrerrsw(std::string_view label, std::string_view name) const {
  const auto* known = std::ranges::find(explanations, zregerr(api_), &Explanation::error);
  if (known == std::end(explanations)) return say(IndexMessage::call_failed, label);
  switch (known->detail) {
    case Detail::name:
      return say(known->message, name);
    case Detail::cause:
      return say(known->message, cause());
    case Detail::cause_and_label:
      say(known->message, cause());
      return say(IndexMessage::call_failed, label);
    case Detail::catalog:
      return say(known->message, "catalog/catalog map");
    case Detail::network_driver:
      return say(known->message, "zrsmain");
    case Detail::nothing:
      return say(known->message, "", "");
  }
}

void IndexLog::write_failed(std::string_view path) const {
  if (zregerr(api_) != Error::no_space) {
    return say(zregerr(api_) == Error::file_too_big ? IndexMessage::file_too_big
                                                    : IndexMessage::cannot_write,
               path);
  }
  // A full disk takes two lines, and the second, written with note, does not carry the program's
  // name.
  say(IndexMessage::no_space, path);
  note(IndexMessage::make_room);
}

}  // namespace orvex
