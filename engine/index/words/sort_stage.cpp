/*
 * Turns each batch that the sort buffer hands back into a segment and reduces the segments to one
 * in the sort file. Segments follow one another in a work file, but a sole segment written while
 * finishing goes straight to the sort file. `zrisin` has to come first, as it creates that file,
 * and `zrisix` last, as it destroys the buffer that `buffer`, `zrislim` and `entries` read.
 */
#include "engine/index/words/sort_stage.h"

#include "engine/index/words/segment_merge.h"
#include "engine/store/document.h"

namespace orvex {

SortStage::SortStage(const IndexRun& run) : run_(run), sorted_{run.key("SRT")} {
  const ZRISB::Settings settings{
      .form = KeyForm(run.catalog_flags.word()),
      .size = static_cast<std::size_t>(std::max(run.job.settings.sort_buffer_size, 0)),
      .log = run.log.stream(),
      .program = run.log.program()};
  buffer_.emplace(run.api, settings, [this](DealtBatch batch) { return write_segment(batch); });
}

bool SortStage::zrisin() {
  sorted_.file = create_file(run_.api, sorted_.path);
  if (sorted_.file) return buffer_->zrisbi() == 0 || run_.failed("zrisbi");
  run_.log.say(IndexMessage::cannot_create, sorted_.path);
  return false;
}

SortStage::Output SortStage::create_work_file(IndexFile which) const {
  Output work;
  const std::string directory = work_directory(run_, which);
  work.file = RecordFile(run_.api, zrutfnam(run_.api, directory, work.path));
  if (!work.file) {
    run_.log.say(IndexMessage::cannot_create, directory);
  } else if (!zrdebug) {
    // Without a name it is gone when the job ends, however that happens.
    discard_file(run_.api, work.path);
  }
  return work;
}

int SortStage::write_segment(DealtBatch batch) {
  // A batch that comes before `finishing_` is set may be followed by others, so it goes to the
  // work file even when it is the first.
  const bool is_only_segment = finishing_ && segments_ == 0;
  if (!is_only_segment && !work_.file) work_ = create_work_file(IndexFile::first_work);
  const Output& output = is_only_segment ? sorted_ : work_;
  if (!output.file) return -1;
  if (!writer_) writer_.emplace(output.file, run_.log);

  ++segments_;
  if (run_.wants(JobOption::verbose))
    run_.log.print("%s: %d %s\n", run_.log.program(), segments_, output.path);
  run_.job.zripmsg(JobCode::segment_written, segments_, output.path);
  writer_->zriomopn();
  while (const auto run = batch()) {
    const auto [key, occurrences] = *run;
    flushed_entries_ += static_cast<std::int64_t>(occurrences.size());
    writer_->put_run(key, occurrences);
  }
  return writer_->zriomseg() || explain(output.path) ? 0 : -1;
}

bool SortStage::zrisix() {
  // The count is taken before the entry is added, so the check entry does not count itself.
  if (buffer_->add_check_entry(static_cast<std::int32_t>(entries())) != 0) return false;
  finishing_ = true;
  if (buffer_->zrisbc() != 0) return false;
  // Read before the buffer is destroyed: the merge gets the same amount of memory, once the buffer
  // has given its own back.
  const std::size_t memory = buffer_->size();
  buffer_.reset();
  writer_.reset();
  return (segments_ == 1 || zridmrg(memory)) && (sorted_.file.close() || explain(sorted_.path));
}

/// Merges the segments down to one.
bool SortStage::zridmrg(std::size_t memory) {
  if (zrdebug)
    run_.log.print("%s: %ld words %d segments\n", run_.log.program(), flushed_entries_, segments_);
  // A round reads the file that the round before wrote, so outputs alternate between the two work
  // files, starting with the second because `write_segment` filled the first.
  for (bool to_second = true; segments_ > 1; to_second = !to_second) {
    const bool is_last = segments_ <= merge_width(memory);
    Output next =
        is_last ? Output{}
                : create_work_file(to_second ? IndexFile::second_work : IndexFile::first_work);
    const Output& output = is_last ? sorted_ : next;
    if (!output.file) return false;
    run_.job.zripmsg(JobCode::merge_started, 0, output.path);
    segments_ = zrimmrg(run_, work_.file, segments_, output.file, memory);
    // Both ways give false; the test only keeps an interruption from being logged as a failed
    // write.
    if (segments_ == 0) return !run_.interrupted() && explain(output.path);
    work_ = std::move(next);
  }
  return true;
}

bool SortStage::explain(const std::string& path) const {
  run_.log.write_failed(path);
  zrispsum(run_);
  return false;
}

}  // namespace orvex
