/*
 * Runs the check phase of an index job from its start to its result. A rebuild first empties the
 * dictionary and its reference file, and an emptied tree first hands the removals that it alone
 * knows back to the catalog. Only then are the records scanned and, if the scan counted containers
 * to do, expanded. One CheckState carries the counts and the failure through these steps, and its
 * contents decide the result at the end.
 */
#include "engine/index/check/check_pass.h"

#include "engine/base/dates.h"
#include "engine/index/check/state.h"
#include "engine/index/index_files.h"

namespace orvex {
namespace {

constexpr Site pass_site{702};

bool empty_pair(const IndexRun& run) {
  const std::string& dictionary = run.key("DCT");
  // The mark also reaches searches that have the dictionary open. One without a header needs none.
  const auto failure = zrixdset(run.api, dictionary, true);
  // A dictionary that does not exist, or whose header cannot be read, goes on to zrbiinit; other
  // failures end the job before anything is replaced.
  if (failure && zregerr(run.api) != Error::not_found && *failure != IndexMessage::cannot_read) {
    run.log.say(*failure, dictionary);
    run.log.say(IndexMessage::cannot_mark, dictionary);
    return false;
  }
  // Taken before zrbiinit replaces the dictionary, since both new files get the owner of the old
  // one.
  const Ownership ownership(dictionary);
  if (zrbiinit(run.api, Replace::yes, dictionary, run.key("REF")) != 0)
    return run.failed("zrbiinit");
  ownership.give_to(dictionary);
  ownership.give_to(run.key("REF"));
  return true;
}

/// The documents that have left the collection, as the tree knows them by their lengths.
std::vector<std::int32_t> documents_removed_in_tree(const IndexRun& run) {
  std::vector<Occurrence> lengths;
  ZRDCTENT entry;
  const auto tree = zryiobop(run.api, run.key("DYX"));
  // The zone is compared again after the lookup, so an entry of another zone gives no lengths. The
  // list is then empty, as it is when the tree cannot be opened or locked.
  if (tree && tree->lock_for_reading() &&
      tree->zrybtfnd(entry, value_word, zones::length) == Lookup::found &&
      entry.zone == zones::length) {
    tree->read_occurrences(lengths);
  }
  std::vector<std::int32_t> documents;
  for (const auto [document, position] : lengths) {
    if (position == ZRYHANDLE::removed_position) documents.push_back(document);
  }
  return documents;
}

/// Only the tree hides the postings of a record that was deleted since the last update. Before it
/// is emptied, each such id becomes a removed record again, which the word pass takes up.
bool keep_removals_of_tree(const IndexRun& run) {
  if (run.wants(JobOption::rebuild) || run.catalog_flags.has(CatalogFlag::numbered_by_filters))
    return true;
  const Pinned<ZRBOOK> book(run.api, run.collection, pass_site);
  if (!book) return run.failed("zrcsput");
  CatalogDriver& catalog = zrcvsw(*book->catalog);
  for (const RecordId id : documents_removed_in_tree(run)) {
    RecordRef record{id};
    // An id whose record cannot be read, or is not marked as removed, is skipped and does not fail
    // the pass.
    if (catalog.get(record, Move::pass_locks) != 0 || !record.status.has(RecordStatus::removed))
      continue;
    if (catalog.put({id, RecordStatus::removed}) != 0) return run.failed("zrcsput");
  }
  return true;
}

// The order matters: the removals are read out of the tree, and its owner is noted, before
// discard_file takes the tree away.
bool empty_tree(const IndexRun& run) {
  if (!keep_removals_of_tree(run)) return false;
  const auto node_size = run.item(Item::ZRBYNDSZ, "zrbstat(ZRBYNDSZ)");
  if (!node_size) return false;
  Ownership ownership(run.key("DYX"));
  if (!ownership.known()) ownership = Ownership(run.key("DCT"));
  discard_file(run.api, run.key("DYX"));
  TreeShape shape{*node_size, run.catalog_flags.has(CatalogFlag::wide_field_ids)
                                  ? KeyForm::wide_zones_bit
                                  : -1};
  if (zrbyinit(run.api, Replace::yes, run.key("DYX"), shape) != 0) return run.failed("zrbyinit");
  ownership.give_to(run.key("DYX"));
  return true;
}

// An interruption outranks a failure, and a failure outranks the counts. With 0 added, 2 pending
// and 1 removal the sum is 3, so the next passes have work.
PassResult conclude(const CheckState& state) {
  const IndexRun& run = state.run;
  if (run.interrupted()) return run.stop(pass_site);
  if (state.failure) {
    zressav(run.api, *state.failure);
    return PassResult::failed;
  }
  if (state.added + state.pending + state.removals > 0) return PassResult::done;
  run.log.say(IndexMessage::nothing_to_do);
  return PassResult::idle_or_more;
}

}  // namespace

PassResult zricheck(IndexRun& run) {
  const std::int64_t started = zrutime();
  if (run.wants(JobOption::rebuild)) {
    // Must precede the setting of tree_emptied below, which reads this option; so a rebuild
    // empties the tree too, if the job has one.
    run.set(JobOption::rebuild_tree);
    if (!empty_pair(run)) return PassResult::failed;
  }
  CheckState state{.run = run,
                   .tree_emptied = run.wants(JobOption::rebuild_tree) && !run.key("DYX").empty()};
  if (state.tree_emptied && !empty_tree(run)) return PassResult::failed;

  zrecall(run.api);
  run.job.zripmsg(JobCode::check_started, -1);
  scan_records(state);
  if (run.wants(JobOption::detail | JobOption::verbose)) {
    run.log.say(IndexMessage::check_counts, state.files, state.directories_to_walk,
                state.list_files);
  }
  // The counts of a scan that broke off are not complete, so no container is expanded on the
  // strength of them.
  if (state.failure || run.interrupted()) return conclude(state);
  run.job.zripmsg(JobCode::records_examined, state.pending);

  if (state.directories_to_walk + state.lists_to_expand > 0) {
    expand_containers(state, started);
    if (!run.interrupted()) run.job.zripmsg(JobCode::check_ended, state.added);
  }
  return conclude(state);
}

}  // namespace orvex
