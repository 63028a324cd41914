// Reading the index that is being replaced, occurrence by occurrence in key order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/index/index_files.h"
#include "engine/store/dictionary/postings.h"
#include "engine/store/dictionary/reader.h"

namespace orvex {

/// A stop word comes as one occurrence in document 0. After the last term, and after a failure, the
/// key begins with the end mark.
class OldPair {
 public:
  /// Opens the pair at its first term, leaving out the `removed` documents. Null on failure. A
  /// document above the highest that the catalog names is damage.
  static std::unique_ptr<OldPair> zriitows(const IndexRun& run, std::vector<std::int32_t> removed);
  OldPair(const IndexLog& log, std::unique_ptr<ZRDCTRD> dictionary, RecordFile postings,
          std::vector<std::int32_t> removed, std::int32_t highest_document = highest_position);

  const ZRDCTRD& dictionary() const { return *dictionary_; }
  const std::string& key() const { return key_; }
  const Occurrence& at() const { return is_stop_word_ ? stop_word_ : postings_.at(); }

  /// Steps to the next occurrence. False when that is one of the next term.
  bool next() {
    if (!is_stop_word_ && postings_.next() &&
        (postings_.at().document == kept_document_ || skip_removed())) {
      return true;
    }
    zrixgref();
    return false;
  }

  /// A failure has been logged, and its error is set.
  bool failed() const { return failed_; }

 private:
  static constexpr Occurrence stop_word_{};

  void zrixgref();
  bool skip_removed();
  bool zrixwall(std::int32_t document) const;
  void refuse_postings();
  void end(bool failed);

  const IndexLog& log_;
  std::unique_ptr<ZRDCTRD> dictionary_;
  RecordFile file_;
  BulkStream stream_;
  PostingsReader postings_;
  /// In ascending order.
  std::vector<std::int32_t> removed_;

  ZRDCTENT entry_;
  std::string key_;
  bool is_stop_word_ = false;
  std::int32_t kept_document_ = 0;
  bool failed_ = false;
};

}  // namespace orvex
