// The vocabulary merge. For a word and a document, what the B-tree has replaces what the old pair
// has.

#include <algorithm>

#include "engine/index/update/new_pair.h"
#include "engine/index/update/update_pass.h"

namespace orvex {
namespace {

constexpr Site open_site{478};
constexpr Site pass_site{705};

class TreeMerge {
 public:
  TreeMerge(const IndexRun& run, OldPair& old, ZRYHANDLE& tree)
      : run_(run), old_(old), tree_(tree) {}

  bool zryxread(ZRDCTWR& writer) {
    if (tree_.zrybtfnd(entry_, "", zones::lowest) == Lookup::failed) return explain();
    while (!entry_.word.empty()) {
      const std::string key = tree_.key_form().key_of(entry_.term());
      std::vector<Occurrence> newer;
      if (!tree_.read_occurrences(newer)) return explain_break(key, newer.back().document);
      if (tree_.zrybtget(entry_) == NextEntry::failed) return explain();
      if (!copy_old_terms_below(key, writer)) return false;
      merge_term(key, newer, writer);
    }
    return copy_old_terms_below({&KeyForm::end_mark, 1}, writer);
  }

 private:
  bool copy_old_terms_below(std::string_view key, ZRDCTWR& writer) {
    const auto can_go_on = [&] {
      return !writer.failed() && !old_.failed() && !run_.interrupted();
    };
    while (old_.key() < key && can_go_on()) copy_term(old_, writer);
    return can_go_on();
  }

  void merge_term(std::string_view key, std::span<const Occurrence> newer, ZRDCTWR& writer) {
    bool more_old = old_.key() == key;
    for (const Occurrence at : newer) {
      for (; more_old && old_.at().document <= at.document; more_old = old_.next()) {
        if (old_.at().document < at.document) writer.zriocnd(key, old_.at());
      }
      if (at.position != ZRYHANDLE::removed_position) writer.zriocnd(key, at);
    }
    if (more_old) copy_term(old_, writer);
  }

  bool explain() const {
    run_.log.say(IndexMessage::cannot_read, "DYX");
    return false;
  }

  /// A word's documents should have gone on in the next leaf.
  bool explain_break(std::string_view key, std::int32_t last_document) const {
    if (zregerr(run_.api) != Error::index_damaged) return explain();
    run_.log.say(IndexMessage::word_breaks_off, postings::read_as(tree_marker::link), entry_.offset,
                 key, last_document);
    return false;
  }

  const IndexRun& run_;
  OldPair& old_;
  ZRYHANDLE& tree_;
  ZRDCTENT entry_;
};

PassResult write_merged_pair(const IndexRun& run, ZRYHANDLE& tree) {
  const auto old = OldPair::zriitows(run, {});
  if (!old) return PassResult::failed;
  if (!old->dictionary().stop_set || old->dictionary().key_form() != tree.key_form()) {
    run.log.say(IndexMessage::dictionary_without_tables);
    zreserr(run.api, Error::index_damaged, open_site);
    return PassResult::failed;
  }
  if (zridupwr(run, old->dictionary()) != 0) {
    run.log.say(IndexMessage::cannot_create, run.key("DUP"));
    return PassResult::failed;
  }
  return zrisnew(run, [&](ZRDCTWR& writer) { return TreeMerge(run, *old, tree).zryxread(writer); });
}

}  // namespace

PassResult zriyxmrg(const IndexRun& run) {
  run.job.zripmsg(JobCode::vocabulary_merge_started);
  if (run.wants(JobOption::verbose)) run.log.say(IndexMessage::updating);
  // Writers are kept out until the tree is empty, or their words would be emptied out unmerged.
  const auto tree = zryiobop(run.api, run.key("DYX"), Open::write);
  if (!tree || !tree->lock_for_reading()) {
    run.log.say(IndexMessage::cannot_open, run.key("DYX"));
    return PassResult::failed;
  }
  const PassResult written = write_merged_pair(run, *tree);
  if (written != PassResult::done) return written;
  if (!zrixrnm(run)) return PassResult::failed;

  run.job.zripmsg(JobCode::index_in_place);
  if (run.wants(JobOption::verbose)) run.log.say(IndexMessage::updated);
  const auto records_wait = zrixupdc(run, RecordStatus::in_tree);
  if (!records_wait) return PassResult::failed;
  if (tree->clear() != 0 || tree->zryibcls() != 0) {
    run.log.say(IndexMessage::tree_not_emptied, run.name);
    return PassResult::failed;
  }
  if (run.interrupted()) return run.stop(pass_site);
  run.zrisizm();
  // A record whose words did not all reach the tree, such as one whose writer died, is read again.
  return *records_wait ? PassResult::idle_or_more : PassResult::done;
}

}  // namespace orvex
