/*
 * Walks the old dictionary and postings side by side and offers the occurrences of documents that
 * stay, one at a time in key order. The constructor and next() both move on through zrixgref,
 * which reads a dictionary entry and checks that its postings begin exactly where the previous
 * term's ended. Terms left without documents are passed over, and damage or a read failure ends
 * the walk through end.
 */
#include "engine/index/update/old_pair.h"

#include <algorithm>

namespace orvex {
namespace {

constexpr Site read_site{200};

}  // namespace

std::unique_ptr<OldPair> OldPair::zriitows(const IndexRun& run, std::vector<std::int32_t> removed) {
  std::int32_t highest = highest_position;
  if (highest_named_document(run.api, run.collection, highest) != 0) {
    run.failed("zrbstat");
    return nullptr;
  }
  auto dictionary =
      zrdcthrd(run.api, run.key("DCT"), DictionaryPart::tables | DictionaryPart::index);
  auto postings = dictionary
                      ? RecordFile::open(run.api, run.key("REF"), Open::read | Open::close_on_exec)
                      : RecordFile{};
  if (!postings) {
    run.log.say(IndexMessage::cannot_open, run.key(dictionary ? "REF" : "DCT"));
    return nullptr;
  }
  auto pair = std::make_unique<OldPair>(run.log, std::move(dictionary), std::move(postings),
                                        std::move(removed), highest);
  return pair->failed() ? nullptr : std::move(pair);
}

OldPair::OldPair(const IndexLog& log, std::unique_ptr<ZRDCTRD> dictionary, RecordFile postings,
                 std::vector<std::int32_t> removed, std::int32_t highest_document)
    : log_(log),
      dictionary_(std::move(dictionary)),
      file_(std::move(postings)),
      stream_(file_, 0),
      postings_(stream_),
      removed_(std::move(removed)) {
  // The limit must be in place before zrixgref reads the first document number.
  postings_.limit_documents(highest_document);
  zrixgref();
}

/// Is the document one of those removed?
bool OldPair::zrixwall(std::int32_t document) const {
  return std::ranges::binary_search(removed_, document);
}

/// False when the term has no more documents that stay.
bool OldPair::skip_removed() {
  while (zrixwall(postings_.at().document)) {
    for (const std::int32_t gone = postings_.at().document; postings_.at().document == gone;) {
      if (!postings_.next()) return false;
    }
  }
  // next() compares against this, so further occurrences of the same document need no search in
  // removed_.
  kept_document_ = postings_.at().document;
  return true;
}

/// Goes to the next term that has something left.
void OldPair::zrixgref() {
  do {
    // A false from the postings can mean damage as well as the end of a term. Asking before the
    // next entry is read keeps the damaged term's word in entry_ for the log.
    if (postings_.damaged()) return refuse_postings();
    const NextEntry next = dictionary_->zrdctget(entry_);
    if (next == NextEntry::failed) {
      log_.say(IndexMessage::cannot_read, "DCT");
      if (zregerr(file_.api()) == Error::index_damaged) log_.say(IndexMessage::index_damaged);
      if (zregerr(file_.api()) == Error::too_long) log_.say(IndexMessage::term_too_long);
    }
    // Postings left over mean that the dictionary was cut off between two entries.
    if (next == NextEntry::end && file_.size() > std::max<Offset>(stream_.offset(), 1))
      return refuse_postings();
    if (next == NextEntry::failed || next == NextEntry::end) return end(next == NextEntry::failed);
    is_stop_word_ = next == NextEntry::stop_word;
    // Postings lie without gaps, so even a term whose documents are all removed has to be read to
    // its end before the next offset can match.
    if (!is_stop_word_ && entry_.offset != stream_.offset()) return refuse_postings();
  } while (!is_stop_word_ &&
           !(postings_.begin_term(entry_.documents, entry_.occurrences) && skip_removed()));

  const KeyForm form = dictionary_->key_form();
  key_.clear();
  form.append_key(key_, entry_.word, form.zone_text(entry_.zone));
}

void OldPair::refuse_postings() {
  if (stream_.failed()) {
    log_.say(IndexMessage::cannot_read, "REF");
  } else {
    log_.say(IndexMessage::index_damaged);
    log_.print("%s: bad CID %C at refoff %ld term \"%S\"\n", log_.program(),
               postings_.at().document, stream_.offset(), entry_.word);
    zreserr(file_.api(), Error::index_damaged, read_site);
  }
  end(true);
}

void OldPair::end(bool failed) {
  failed_ = failed;
  // A failure leaves the same key as a normal end, so a caller tells them apart by failed().
  key_.assign(1, KeyForm::end_mark);
}

}  // namespace orvex
