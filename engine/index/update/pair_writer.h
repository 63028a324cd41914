// Writing a new dictionary and postings file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/index/index_files.h"
#include "engine/store/dictionary/postings.h"
#include "engine/store/dictionary/reader.h"

namespace orvex {

/// Creates the new dictionary with its header and the tables block of the old one's stop-word set.
int zridupwr(const IndexRun& run, const ZRDCTRD& old);

/// Adds terms to a dictionary that has its header and tables, and their postings to a new file.
/// Occurrences must come in the order of key, document and position; an equal one is stored once.
/// After a failure, which is logged and leaves the error set, the writer stays failed.
class ZRDCTWR {
 public:
  /// Opens the pair. Null on failure.
  static std::unique_ptr<ZRDCTWR> zrioin(const IndexLog& log, ZRAPIH* api,
                                         const std::string& dictionary,
                                         const std::string& postings);

  struct File {
    std::string path;
    RecordFile file;
  };
  ZRDCTWR(const IndexLog& log, File dictionary, File postings, const DictionaryHeader& header);

  /// Adds an occurrence of a term. Document 0 makes the term a stop word.
  void zriocnd(std::string_view key, Occurrence at);
  /// Adds another occurrence of the last term. Most occurrences take only this, so it is inlined
  /// into the loops that copy terms.
  [[gnu::always_inline]] void add(Occurrence at) {
    if (at.document == last_.document && at.position > last_.position) {
      zrihlout(&postings_, at.position - last_.position);
      last_.position = at.position;
      ++in_document_;
    } else if (at.document > last_.document) {
      end_document();
      zrfputc(postings::next_document, &postings_);
      begin_document(at.document - last_.document, at);
    } else {
      add_other(at);
    }
  }

  /// The same for an occurrence from a reader that knows whether it begins a new document, as the
  /// sort file's entries tell. Where that holds, it goes straight into the stream's buffer.
  [[gnu::always_inline]] void add_next(Occurrence at, bool new_document) {
    // A further document: its mark and two numbers.
    constexpr std::ptrdiff_t longest_entry = 1 + 2 * ZRVARINT::longest;
    std::uint8_t* out = postings_.current;
    if (postings_.write_end - out < longest_entry) return add(at);
    if (!new_document && at.document == last_.document && at.position > last_.position) {
      out += zruhso(out, at.position - last_.position);
      last_.position = at.position;
      ++in_document_;
    } else if (new_document && at.document > last_.document) {
      end_document();
      *out++ = postings::next_document;
      out += zruhso(out, at.document - last_.document);
      out += zruhso(out, at.position + 1);
      last_ = at;
      ++documents_;
      in_document_ = 1;
    } else {
      return add(at);
    }
    postings_.current = out;
    postings_.flags.set(StreamFlag::dirty);
  }

  /// Finishes and closes the pair.
  bool zrioix();

  bool failed() const { return out_of_order_ || terms_.failed() || postings_.failed(); }
  std::int64_t term_count() const { return term_count_; }
  std::int64_t occurrence_count() const { return occurrence_count_; }

 private:
  void write_term(std::string_view key);
  void add_other(Occurrence at);
  void begin_document(std::int32_t step, Occurrence at) {
    zrihlout(&postings_, step);
    zrihlout(&postings_, at.position + 1);
    last_ = at;
    ++documents_;
    in_document_ = 1;
  }
  void end_document() {
    occurrences_ += in_document_;
    most_in_document_ = std::max(most_in_document_, in_document_);
  }
  void end_term();
  template <typename... Arguments>
  void report(IndexMessage disorder, const Arguments&... arguments);
  bool close(BulkStream& stream, File& file) const;

  const IndexLog& log_;
  File dictionary_file_;
  File postings_file_;
  BulkStream terms_;
  BulkStream postings_;
  const KeyForm form_;
  const Offset block_size_;
  Offset next_block_;

  std::string key_;
  /// Of the last term's postings. 0 makes the next entry an absolute one.
  Offset last_offset_ = 0;
  Occurrence last_;
  /// Counts of the open term; no documents means that none is open.
  std::int32_t documents_ = 0;
  std::int32_t occurrences_ = 0;
  std::int32_t most_in_document_ = 0;
  std::int32_t in_document_ = 0;

  std::int64_t term_count_ = 0;
  std::int64_t occurrence_count_ = 0;
  bool out_of_order_ = false;
};

}  // namespace orvex
