// The numbers that the search server and its clients agree on: procedures and their results.
#pragma once

#include <cstdint>
#include <string_view>

namespace okv {

inline constexpr std::uint32_t server_program = 100218;
inline constexpr std::uint32_t server_version = 2;

/// Served over TCP. Procedure 0, `NULLPROC`, takes nothing and answers nothing.
enum Procedure : std::uint32_t {
  OKVPROC_START = 1,               ///< okv_start -> the session key or a `Refusal`
  RELOAD_CNAMES = 2,               ///< re-reads the allowed collections -> 1, or 0 on failure
  OKVPROC_SEARCH = 4,              ///< okv_search -> `SearchStart`
  OKVPROC_STOP_SEARCH = 5,         ///< -> 0, `no_search_running` or an errno
  OKVPROC_GET_SEARCH_RESULTS = 6,  ///< -> okv_results, once
  OKVPROC_GET_DOCUMENT = 7,        ///< okv_get_doc -> okv_doc_return
  OKVPROC_QUIT = 10,               ///< ends the session
  OKVPROC_GET_DATASET = 11,        ///< -> okv_dataset; also re-reads the allowed collections
  OKVPROC_GET_DOC_HUNK = 12,       ///< -> okv_doc_hunk
  OKVPROC_SEARCH_POLL = 13,        ///< -> `search_still_running` or the number of result lines
  OKVPROC_ATTR = 20,               ///< -> `Attribute` bits
  OKVPROC_STARTMSG = 21,           ///< -> okv_comments
  OKVPROC_GET_LITERALS = 22,       ///< -> okv_literals
};

/// The client serves its call-back program over UDP, under a number that it names at login.
inline constexpr std::uint32_t callback_version = 1;
inline constexpr std::uint32_t OKVCB_SEARCH_DONE = 1;  ///< the number of result lines -> nothing

enum Attribute : int {
  login_required = 1,
  host_checked = 2,
  debugging = 4,
  session_logged = 8,
  patches_offered = 16,
};

/// Why a login gave no session key.
enum Refusal : int {
  wrong_password = -1,
  host_not_listed = -2,
  host_not_listed_for_login = -3,  ///< The same, from a server that also asks for passwords.
  host_unknown = -999,
};

enum class SearchStart : int {
  started = 0,
  no_temporary_files = 1,
  collection_missing = 2,
  cannot_fork = 4,
  collection_not_allowed = 8,
  wrong_key = 16,
};

inline constexpr int no_search_running = -1;
inline constexpr int search_still_running = -1;

/// The status of okv_results. Any other is the number of the signal that ended the search, or the
/// engine's error that kept the search program from searching the collections.
inline constexpr int search_completed = 0;
inline constexpr int search_not_run = 32;

/// A positive status is an errno.
enum class DocumentStatus : int {
  ready = 0,
  refused = -1,  ///< The session key is wrong or the file cannot be opened.
  collection_not_allowed = -2,
  not_found = -3,
  empty = -9,
};

/// In place of a collection's name: the document's name is a patch number.
inline constexpr std::string_view patch_collection = "**PATCHES**";

}  // namespace okv
