/*
 * Latches a failure into one global flag; an error already set is kept, and `bad_query` is set
 * only where there is none.
 */
#include "engine/search/failure.h"

#include "engine/base/format.h"

namespace orvex {

Error zrsquit = Error::none;

void zrserror(ZRAPIH* api, Site who, int code) {
  constexpr Site report_site{665};
  const bool has_error = zregerr(api) != Error::none;
  if (zrsquit != Error::none && has_error) return;
  zrsquit = Error::bad_query;
  if (!has_error) zreserr(api, Error::bad_query, report_site);
  zrufprnf(api, stderr, "%w:  zrserror %d zrerrno %Fn errno %Fe\n", who, code);
}

}  // namespace orvex
