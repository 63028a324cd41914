/*
 * Runs one word pass: it opens the old dictionary, builds the machine that splits text into words,
 * feeds the waiting records through it into a `SortStage`, and has that stage leave one sorted
 * segment. `WordPass` holds the state of a single try, and its steps run in a fixed order because
 * the machine needs the dictionary's stop set and the stage's buffer. `zriwpar` makes a new
 * `WordPass` with a smaller buffer when memory runs out. Results other than `done` go through
 * `finish_without_words`, which clears the work files away.
 */
#include "engine/index/words/word_pass.h"

#include <sys/resource.h>

#include <algorithm>
#include <new>

#include "engine/base/dates.h"
#include "engine/base/file_moves.h"
#include "engine/index/update/pair_writer.h"
#include "engine/index/words/record_loop.h"
#include "engine/store/text/field_definitions.h"
#include "engine/store/text/stop_file.h"

namespace orvex {
namespace {

constexpr Site word_characters_site{193};
constexpr Site pass_site{196};
constexpr std::int64_t smallest_limit = 2048;
constexpr std::int64_t default_limit = 0x800000;
constexpr std::int32_t last_resort_buffer_size = 24570;

// A file-size limit is counted in blocks. The sort file may grow by a margin after the last check.
constexpr std::int64_t block_size = 512;
// 1536 blocks are 786432 bytes, which leaves 524288 for word data after the margin.
constexpr std::int64_t fewest_blocks = 1536;
// In bytes this is 2147483136, just below 2^31.
constexpr std::int64_t most_blocks = 0x3FFFFF;
constexpr std::int64_t size_margin = 262144;

std::optional<std::int64_t> word_data_limit(const IndexRun& run) {
  // Starts as unlimited, so a failed `getrlimit` counts as no limit.
  rlimit file_size{RLIM_INFINITY, RLIM_INFINITY};
  ::getrlimit(RLIMIT_FSIZE, &file_size);
  // The minimum is taken while the value is still unsigned, so an infinite limit is capped before
  // the conversion to a signed type.
  const auto blocks =
      static_cast<std::int64_t>(std::min<rlim_t>(file_size.rlim_cur / block_size, most_blocks));
  if (blocks < fewest_blocks) {
    run.log.say(IndexMessage::size_limit_too_low);
    zreserr(run.api, Error::file_too_big, pass_site);
    return std::nullopt;
  }
  const std::int64_t asked = run.job.settings.word_data_limit;
  // A setting below 2048 means the default: 1000 asks for 8388608 bytes, and under a limit of 1536
  // blocks yields 524288.
  return std::min(asked < smallest_limit ? default_limit : asked,
                  blocks * block_size - size_margin);
}

/// Tells the catalog which characters can be part of words.
int zriwcc(const IndexRun& run, const ClassTable& classes) {
  using enum CharClass;
  constexpr std::array inside{letter, digit,     word_joiner, number_joiner,
                              accent, lone_word, graphic,     any_joiner};
  constexpr std::array outside{ignored, format_effector, introducer, blank, white_space};
  ByteMap map{};
  for (std::size_t byte = 0; byte < map.size(); ++byte) {
    map[byte] = std::ranges::count(inside, classes[byte]);
    // A class in neither list is an error, so a class added to `CharClass` has to be put in one of
    // them.
    if (!map[byte] && !std::ranges::count(outside, classes[byte])) {
      return fail(run.api, Error::bad_argument, word_characters_site);
    }
  }
  return zrbhsi(run.api, run.collection, Item::word_characters, map);
}

class WordPass {
 public:
  explicit WordPass(IndexRun& run) : run_(run), api_(run.api), sort_(run) {}
  // The sort buffer's callback holds the address of `sort_`, so a pass must stay where it was
  // built.
  WordPass(const WordPass&) = delete;
  WordPass& operator=(const WordPass&) = delete;
  // Also runs when `std::bad_alloc` leaves `run`, so the definitions are released before the next
  // try.
  ~WordPass() {
    const ErrorKeeper keeper(api_);
    if (machine_ && machine_->definitions) zrdtdbht(api_, run_.collection);
  }

  PassResult run() {
    const auto limit = word_data_limit(run_);
    if (!limit || !check_keys() || !open_dictionary() || !make_machine()) return PassResult::failed;
    std::optional<FreeSpace> space;
    // With `keep_work` the space stays empty, and the record loop is handed no free-space object.
    if (!run_.wants(JobOption::keep_work) && !(space = FreeSpace::zrisdev(run_))) {
      run_.failed("zrisdev");
      return PassResult::failed;
    }
    PassResult result = PassResult::failed;
    if (write_tables() && sort_.zrisin() && add_stop_words()) {
      if (const auto counts = index_waiting_records(run_, *machine_, sort_, *limit, space))
        result = sort(*counts);
    }
    // An interruption reaches this point as a plain failure from whichever step noticed it, and is
    // told apart only here.
    if (result == PassResult::failed && run_.interrupted()) result = run_.stop(pass_site);
    return result == PassResult::done ? result : finish_without_words(result);
  }

 private:
  void detail(std::string_view format) const {
    if (run_.wants(JobOption::detail)) run_.log.print(format, run_.log.program());
  }

  bool check_keys() const {
    for (const auto* key : {"DUP", "RUP", "SRT"}) {
      if (zrfgrk(api_, key, run_.configuration)) continue;
      run_.log.say(IndexMessage::key_missing);
      return run_.failed("zrispin");
    }
    return true;
  }

  bool open_dictionary() {
    old_ =
        zrdctopn(api_, run_.key("DCT"), run_.configuration, run_.log.stream(), run_.log.program());
    if (!old_) return run_.failed("zrdctopn");
    old_size_ = old_->file().size();
    has_tables_ = old_->stop_set->tables.has_value();
    detail(has_tables_ ? "%s: tables loaded from DCT\n" : "%s: tables initialized\n");
    return old_size_ >= 0;
  }

  bool make_machine() {
    const auto text_offset = run_.item(Item::ZRCVRRNG, "zrbstat(ZRCVRRNG)");
    const auto accents = run_.item(Item::ZRBAOPT, "zrbstat(ZRBAOPT)");
    if (!text_offset || !accents) return false;
    machine_ = ZRIVM::zrivmini(api_, *old_->stop_set,
                               {run_.catalog_flags, *text_offset, *accents != 0}, sort_.buffer());
    if (!machine_) return run_.failed("zrivmini");
    machine_->definitions = zrdtdbhf(api_, run_.collection);
    // A collection whose definitions document cannot be read is indexed without definitions; other
    // errors end the pass.
    if (!machine_->definitions && zregerr(api_) != Error::document_unreadable)
      return run_.failed("zrdtdbhf");
    detail("%s: ivm initialized\n");

    const std::string dates =
        message_text(api_, static_cast<int>(IndexMessage::date_defaults)).value_or("");
    zruddflt(dates);
    // The catalog is told the word characters only when the dictionary had no tables on opening.
    return has_tables_ || zriwcc(run_, old_->stop_set->tables->classes) == 0 ||
           run_.failed("zriwcc");
  }

  bool write_tables() const {
    if (zridupwr(run_, *old_) == 0) return true;
    run_.log.say(IndexMessage::cannot_create, run_.key("DUP"));
    return false;
  }

  /// The first dictionary lists the stop words, as entries of document 0; later ones inherit them.
  bool add_stop_words() {
    // Data beyond the header means that an earlier pass has already listed the stop words.
    if (old_size_ > old_->header().first_block()) return true;
    return std::ranges::all_of(old_->stop_set->words, [&](const std::string& word) {
      // A word too long for a key is passed over and does not count as a failure.
      return !fits_in_key(word) || sort_.buffer().zriscnd({&zones::text, 1}, word, {}) == 0;
    });
  }

  PassResult sort(const WordCounts& counts) {
    // Taken before `zrisix`, which adds the check entry and destroys the buffer that this count
    // reads.
    const std::int64_t entries = sort_.entries();
    if (entries == 0) {
      run_.zrisizm();
      if (run_.wants(JobOption::verbose)) run_.log.say(IndexMessage::nothing_to_do);
      run_.job.zripmsg(JobCode::document_taken);
    }
    const auto note = [&](IndexMessage message, std::int64_t count) {
      if (count > 0) run_.log.note(message, count);
    };
    const auto note_documents = [&](IndexMessage one, IndexMessage many, std::int64_t count) {
      note(count == 1 ? one : many, count);
    };
    if (run_.wants(JobOption::verbose)) note(IndexMessage::bytes_read, counts.bytes);
    note_documents(IndexMessage::one_document_indexed, IndexMessage::documents_indexed,
                   counts.indexed);
    note_documents(IndexMessage::one_document_removed, IndexMessage::documents_removed,
                   counts.removed);
    note_documents(IndexMessage::one_document_skipped, IndexMessage::documents_skipped,
                   counts.skipped);
    if (!sort_.zrisix()) return PassResult::failed;
    note(IndexMessage::occurrences_sorted, entries - counts.removals_queued);
    const bool must_rewrite = run_.wants(JobOption::rewrite_dictionary) && !old_is_empty();
    // With no entries there is still work if a rewrite was asked for and the old dictionary holds
    // more than its header.
    return entries > 0 || must_rewrite ? PassResult::done : PassResult::idle_or_more;
  }

  bool old_is_empty() const { return old_size_ <= Offset{DictionaryHeader::size}; }

  /// A collection without an index at least gets its tables, which its B-tree needs.
  PassResult finish_without_words(PassResult result) const {
    if (!zrdebug) remove_work_file(run_, "SRT");
    // After a failure, or where a dictionary exists already, the new tables are of no use and are
    // dropped.
    if (result == PassResult::failed || !old_is_empty()) {
      remove_work_file(run_, "DUP");
      return result;
    }
    // The move may change the error state, so the one that belongs to `result` is put back
    // afterwards.
    const ZRERR before = *api_;
    if (zrufmv(api_, run_.key("DUP"), run_.key("DCT")) != MoveResult::done) {
      run_.log.say(IndexMessage::cannot_move, run_.key("DUP"), run_.key("DCT"));
      return PassResult::failed;
    }
    zressav(api_, before);
    return result;
  }

  IndexRun& run_;
  ZRAPIH* api_;
  SortStage sort_;
  std::unique_ptr<ZRDCTRD> old_;
  Offset old_size_ = 0;
  bool has_tables_ = false;
  // Made from the stop set in `old_` and the buffer in `sort_`; being declared last, it is
  // destroyed before both.
  std::unique_ptr<ZRIVM> machine_;
};

}  // namespace

// A pass that has been abandoned is as harmless as one that was killed, so where memory is short it
// starts again with a smaller sort buffer.
PassResult zriwpar(IndexRun& run) {
  // A reference into the job's settings, because `SortStage` reads the size from there: the
  // reduced size reaches the next try and stays in the settings.
  std::int32_t& size = run.job.settings.sort_buffer_size;
  if (std::cmp_less(size, ZRISB::smallest_size)) size = ZRISB::default_size;
  // From 100000 the tries use 100000, 50000, 25000 and 24570 bytes; a failure at the last ends the
  // loop.
  for (;; size = std::max(size / 2, last_resort_buffer_size)) {
    try {
      // The pass is a temporary, so its memory is released before the handler runs and the next
      // try begins.
      return WordPass(run).run();
    } catch (const std::bad_alloc&) {
      if (size <= last_resort_buffer_size) break;
    }
  }
  run.log.say(IndexMessage::no_sort_memory, size);
  zreserr(run.api, Error::no_memory, pass_site);
  return PassResult::failed;
}

}  // namespace orvex
