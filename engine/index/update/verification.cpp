// The consistency check of a new pair, which the configuration key DRC asks for.

#include "engine/index/index_files.h"
#include "engine/index/update/finishing.h"
#include "engine/store/dictionary/postings.h"
#include "engine/store/dictionary/reader.h"

namespace orvex {
namespace {

constexpr Site check_site{1211};
constexpr std::string_view dictionary_key = "DUP";
constexpr std::string_view postings_key = "RUP";

/// The complaint about a term's postings, if there is one.
std::string_view check_postings(ZRFILE& file) {
  for (std::int32_t code = 0; code != postings::read_as(postings::end_of_term);) {
    if (zrihlin(&file) < 1) return "%s: expected CID at %s offset %ld\n";
    if (zrihlin(&file) < 1) return "%s: expected VCC at %s offset %ld\n";
    while ((code = zrihlin(&file)) >= 0) continue;
    if (code != postings::read_as(postings::end_of_term) &&
        code != postings::read_as(postings::next_document)) {
      return "%s: bad flag at %s offset %ld\n";
    }
  }
  return {};
}

bool check_terms(const IndexLog& log, ZRDCTRD& dictionary, BulkStream& file) {
  ZRDCTENT entry;
  for (NextEntry next{}; (next = dictionary.zrdctget(entry)) != NextEntry::end;) {
    if (next == NextEntry::stop_word) continue;
    if (next == NextEntry::failed) {
      log.print("%s: %s format error %d\n", log.program(), dictionary_key, next);
      log.print("%s: term \"%S\" zrfstell %ld\n", log.program(), entry.word, dictionary.offset());
      return false;
    }
    if (entry.offset != file.offset()) {
      log.print("%s: zrfseek() failed term \"%S\" %s offset %ld %s offset %ld zrerrno %Fn\n",
                log.program(), entry.word, dictionary_key, entry.offset, postings_key,
                file.offset());
      return false;
    }
    if (const auto complaint = check_postings(file); !complaint.empty()) {
      log.print(complaint, log.program(), postings_key, file.offset());
      return false;
    }
  }
  // A file without postings holds one end marker.
  if (file.offset() == 0) zrfgetc(&file);
  if (zrfgetc(&file) == no_byte) return true;
  log.print("%s: %s not at EOF\n", log.program(), postings_key);
  return false;
}

}  // namespace

bool zridreck(ZRAPIH* api, const IndexLog& log, std::string_view collection,
              const std::string& dictionary, const std::string& postings) {
  log.say(IndexMessage::verifying, collection);
  log.print("\t%s = %s\n", dictionary_key, dictionary);
  log.print("\t%s = %s\n", postings_key, postings);
  const auto reader = zrdcthrd(api, dictionary, DictionaryPart::index);
  const auto references =
      reader ? RecordFile::open(api, postings, Open::read | Open::close_on_exec) : RecordFile{};
  if (!references) {
    log.zrerrsw(reader ? "zrfsopen(RUP)" : "zrdctopn", collection);
    return false;
  }
  BulkStream file(references, 0);
  const bool sound = check_terms(log, *reader, file);
  if (file.failed()) {
    log.say(IndexMessage::cannot_read, postings);
  } else if (sound) {
    log.say(IndexMessage::verified, collection);
  } else {
    log.note(IndexMessage::verification_failed);
    zreserr(api, Error::index_damaged, check_site);
  }
  return sound && !file.failed();
}

}  // namespace orvex
