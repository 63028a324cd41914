// The numbered messages of the vocabulary and of indexing. Their texts are in
// share/orvex/messages.txt; most take the program's name as their first argument.
#pragma once

#include <cstdio>
#include <string>

#include "engine/base/format.h"
#include "engine/base/messages.h"

namespace orvex {

// The values are the keys by which `message_line` fetches a text, so they are tied to the message
// file and must not be renumbered on their own. Entries are grouped by subject, not by number;
// look through all the groups before taking a number for a new one, since the compiler accepts two
// enumerators with the same value. They are separate from the codes of `Error`, even where a name
// such as `update_unfinished` occurs in both.
enum class IndexMessage {
  // Lists and settings that a site may change.
  excluded_files = 6,
  excluded_directories = 12,
  date_defaults = 359,

  // Stop files.
  rebuilding_for_stop_list = 10,
  stop_list_changed = 27,
  permission_denied = 49,
  no_such_file = 50,
  stop_file_unusable = 53,
  unknown_filter = 86,
  stop_list_key_expected = 268,
  members_expected = 269,
  end_of_line_expected = 270,
  stop_word_expected = 271,
  equals_expected = 272,
  line_must_begin_with_word = 273,
  unknown_class = 274,
  quote_not_closed = 275,
  end_of_line = 276,
  end_of_file = 277,
  parameter_fault = 278,
  too_many_stop_words = 290,
  stop_file_too_large = 291,
  duplicate_stop_word = 292,
  more_duplicates = 293,

  // The course of a job.
  terms_written = 7,
  job_started = 8,
  job_ended = 9,
  bytes_read = 59,
  nothing_to_do = 144,
  interrupted = 155,
  catalog_size = 156,
  index_size = 157,
  documents_added = 160,
  catalog_converted = 164,
  checking = 191,
  walking = 192,
  documents_pending = 193,
  updating = 197,
  updated = 198,
  documents_indexed = 204,
  documents_removed = 205,
  documents_skipped = 206,
  // The forms for a single document lie four above their plurals: 204 and 208, 205 and 209, 206
  // and 210. The number between the two runs, 207, belongs to another message.
  one_document_indexed = 208,
  one_document_removed = 209,
  one_document_skipped = 210,
  occurrences_sorted = 207,
  highest_document = 225,
  check_counts = 226,
  merging_segments = 243,
  summary_head = 264,
  summary_rule = 265,
  verifying = 317,
  verified = 318,
  converting_catalog = 320,
  unknown_event = 337,
  segment_written = 341,

  // Single documents.
  indexing_document = 1,
  document_removed = 2,
  document_added = 3,
  document_changed = 4,
  document_reset = 5,
  path_too_long = 28,
  may_not_read = 361,
  record_damaged = 31,
  document_unreadable = 66,
  directory_unreadable = 67,
  document_forbidden = 68,
  document_failed = 74,
  text_too_long = 77,
  fields_too_long = 78,
  record_locked = 89,
  record_seen = 161,
  not_in_tree = 165,
  look_up_locked = 171,
  document_skipped = 203,
  damaged_record_removed = 244,
  list_malformed = 286,
  entry_without_filters = 287,
  bad_list_field = 288,
  marks_dropped = 309,
  no_longer_directory = 310,
  directory_replaced = 329,
  no_longer_file = 330,
  seeking_list = 331,
  list_found = 332,
  list_not_found = 333,
  directory_record = 334,
  walk_begins = 335,
  walk_ends = 336,
  duplicate_entry = 360,

  // Failures.
  seek_failed = 13,
  // Several failures come in close pairs, such as 14 and 17 for reading or 18 and 24 for writing.
  // Each looks up its own number, so exchanging one for the other changes which text is fetched
  // and which arguments it has to be given.
  read_failed = 14,
  cannot_create = 15,
  cannot_open = 16,
  cannot_read = 17,
  cannot_write = 18,
  no_memory = 19,
  call_failed = 21,
  cannot_open_for_writing = 22,
  cannot_open_for_reading = 23,
  write_failed = 24,
  key_missing = 25,
  index_damaged = 30,
  sort_count_wrong = 32,
  nothing_to_undelete = 33,
  no_space = 37,
  failed = 54,
  key_out_of_order = 55,
  document_out_of_order = 56,
  position_out_of_order = 57,
  cannot_move = 58,
  size_unknown = 69,
  unknown_collection = 73,
  tree_not_emptied = 79,
  no_sort_memory = 80,
  cannot_remove = 82,
  network_ended = 83,
  entry_out_of_order = 85,
  word_breaks_off = 88,
  no_access_to_file = 109,
  too_long = 111,
  syntax = 112,
  unknown_name = 113,
  exists = 115,
  update_unfinished = 120,
  not_ready = 121,
  file_unusable = 132,
  no_access = 140,
  file_too_big = 143,
  catalog_inconsistent = 147,
  record_too_large = 153,
  catalog_full = 154,
  term_too_long = 166,
  catalog_too_new = 170,
  cannot_mark = 223,
  make_room = 260,
  work_kept = 262,
  internal_error = 263,
  document_does_not_fit = 266,
  nothing_fits = 267,
  small_rounds = 362,
  rebuilding_after_stopped_swap = 363,
  dictionary_without_tables = 280,
  catalog_held = 294,
  size_limit_too_low = 296,
  network_failure = 305,
  verification_failed = 319,
  devices_unknown = 355,
};

/// A message with its arguments filled in, however long. The error state stays as it is.
template <typename... Arguments>
std::string message_line(ZRAPIH* api, IndexMessage message, const Arguments&... arguments) {
  // Copied before the text is looked up, so that the message describes the error as it stood on
  // entry even if the look-up sets one of its own.
  const ZRERR reported = *api;
  // Puts the context's error back when the function returns, by which time the finished line has
  // been built.
  const ErrorKeeper keeper(api);
  // The text is fetched at run time, so the compiler cannot check the arguments against it; their
  // number, order and types have to suit the message.
  return formatted(&reported, zrutgm(api, static_cast<int>(message)), arguments...);
}

/// Prints it, unless there is no stream.
template <typename... Arguments>
void print_message(ZRAPIH* api, std::FILE* stream, IndexMessage message,
                   const Arguments&... arguments) {
  // With a null stream the text is not even looked up, though the caller has already evaluated the
  // arguments.
  if (stream) zruputs(message_line(api, message, arguments...), stream);
}

}  // namespace orvex
