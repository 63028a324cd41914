#include "engine/index/update/update_pass.h"

#include "engine/index/free_space.h"
#include "engine/index/job/rounds.h"
#include "engine/index/update/finishing.h"
#include "engine/index/update/new_pair.h"
#include "engine/index/words/record_loop.h"
#include "engine/index/words/segments.h"

namespace orvex {
namespace {

constexpr Site open_site{164};
constexpr Site merge_site{167};
constexpr Site pass_site{1193};

/// The sort file as a source of terms. After a failure its key begins with the end mark.
class SortedInput {
 public:
  SortedInput(const RecordFile& file, const IndexLog& log)
      : api_(file.api()), log_(log), reader_(file, log) {}

  /// Goes to the first word, and collects the removals that stand before it.
  bool zridinit(std::vector<std::int32_t>& removed) {
    failed_ = !reader_.zriimseg(0);
    for (; is_removal(key()); next()) {
      if (removed.size() == most_removals) {
        log_.print("%s: too many deletes\n", log_.program());
        return reject(api_, Error::index_damaged, open_site);
      }
      removed.push_back(at().document);
    }
    return explain_failure();
  }

  std::string_view key() const { return failed_ ? segment_end_key : reader_.key(); }
  const Occurrence& at() const { return reader_.at(); }

  bool next() {
    ++entries_read_;
    const auto step = reader_.zriimget();
    failed_ = step == SegmentReader::Step::failed;
    return step == SegmentReader::Step::same_key;
  }

  /// Gives `take` the occurrences of the key that follow, as `next` and `at` give them, up to one
  /// that `next` has to read. `take` learns whether each begins a new document.
  template <typename Take>
  void take_run(Take&& take) {
    if (failed_) return;
    reader_.read_run({no_document, highest_position}, [&](Occurrence at, bool new_document) {
      ++entries_read_;
      take(at, new_document);
      return true;
    });
  }

  /// After the last word: was the input complete?
  bool zridend() const {
    if (!explain_failure()) return false;
    if (key() != segment_end_key && at().position == entries_read_) return true;
    log_.say(IndexMessage::sort_count_wrong, at().position, entries_read_);
    return reject(api_, Error::index_damaged, merge_site);
  }

 private:
  bool explain_failure() const {
    if (failed_) log_.say(IndexMessage::cannot_read, "SRT");
    return !failed_;
  }

  ZRAPIH* api_;
  const IndexLog& log_;
  SegmentReader reader_;
  std::int64_t entries_read_ = 0;
  bool failed_ = false;
};

/// Copies a term that only the update has, in runs where it can.
void copy_update_term(SortedInput& update, ZRDCTWR& writer) {
  writer.zriocnd(update.key(), update.at());
  for (;;) {
    update.take_run([&](Occurrence at, bool new_document) { writer.add_next(at, new_document); });
    if (!update.next()) return;
    writer.add(update.at());
  }
}

void merge_term(OldPair& old, SortedInput& update, ZRDCTWR& writer) {
  writer.zriocnd(old.key(), std::min(old.at(), update.at()));
  bool more_old = true;
  bool more_new = true;
  while (more_old || more_new) {
    if (more_old && (!more_new || old.at() < update.at())) {
      writer.add(old.at());
      more_old = old.next();
    } else {
      writer.add(update.at());
      more_new = update.next();
    }
  }
}

/// The merge loop.
bool zridread(const IndexRun& run, OldPair& old, SortedInput& update, ZRDCTWR& writer) {
  while (!writer.failed() && !old.failed() && !run.interrupted()) {
    const bool update_ended = !is_word(update.key());
    if (update_ended && old.key().starts_with(KeyForm::end_mark)) return update.zridend();
    const int order = update_ended ? -1 : old.key().compare(update.key());
    if (order < 0) {
      copy_term(old, writer);
    } else if (order > 0) {
      copy_update_term(update, writer);
    } else {
      merge_term(old, update, writer);
    }
  }
  return false;
}

PassResult write_updated_pair(const IndexRun& run) {
  const auto sorted = RecordFile::open(run.api, run.key("SRT"), Open::read | Open::close_on_exec);
  if (!sorted) {
    run.log.say(IndexMessage::cannot_open, run.key("SRT"));
    return PassResult::failed;
  }
  SortedInput update(sorted, run.log);
  std::vector<std::int32_t> removed;
  const auto old = update.zridinit(removed) ? OldPair::zriitows(run, std::move(removed)) : nullptr;
  if (!old) {
    // As after a merge that fails, no new pair is left begun: the next update writes its start
    // again from the old dictionary.
    remove_work_file(run, "DUP");
    return PassResult::failed;
  }
  // An update that was interrupted has removed the start that the word pass made on the dictionary.
  if (!file_size(run.api, run.key("DUP")) && zridupwr(run, old->dictionary()) != 0) {
    run.log.say(IndexMessage::cannot_create, run.key("DUP"));
    return PassResult::failed;
  }
  return zrisnew(run, [&](ZRDCTWR& writer) { return zridread(run, *old, update, writer); });
}

PassResult replace_pair(const IndexRun& run) {
  const PassResult written = write_updated_pair(run);
  if (written != PassResult::done) return written;
  const bool is_sound = run.key("DRC").empty() ||
                        zridreck(run.api, run.log, run.name, run.key("DUP"), run.key("RUP"));
  return is_sound && zrixrnm(run) ? PassResult::done : PassResult::failed;
}

bool keeps_sort_file(const IndexRun& run, PassResult result) {
  if (result == PassResult::interrupted) return run.wants(JobOption::keep_work_when_interrupted);
  return run.wants(result == PassResult::done ? JobOption::detail : JobOption::keep_work);
}

}  // namespace

PassResult zrixup(const IndexRun& run) {
  run.job.zripmsg(JobCode::update_started);
  if (run.wants(JobOption::verbose)) run.log.say(IndexMessage::updating);
  if (!zrfgrk(run.api, "SRT", run.configuration)) {
    run.failed("zrufgval(\"SRT\")");
    return PassResult::failed;
  }
  const PassResult result = replace_pair(run);
  if (!keeps_sort_file(run, result)) remove_work_file(run, "SRT");
  if (result != PassResult::done) return result;
  round_records(run.api).take_effect(run.api->state.get<RoundsInEffect>());

  run.job.zripmsg(JobCode::index_in_place);
  if (run.wants(JobOption::detail | JobOption::verbose)) run.log.say(IndexMessage::updated);
  const auto documents_wait = zrixupdc(run, RecordStatus::queued);
  if (!documents_wait) return PassResult::failed;
  if (run.interrupted()) return run.stop(pass_site);
  if (run.wants(JobOption::verbose)) zrispsum(run);
  if (!*documents_wait || run.wants(JobOption::keep_work_when_interrupted)) run.zrisizm();
  return *documents_wait ? PassResult::idle_or_more : PassResult::done;
}

}  // namespace orvex
