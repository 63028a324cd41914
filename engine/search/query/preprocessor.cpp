/*
 * Walks the query from left to right and builds two copies of it, one for the local parser and one
 * for remote servers. Characters and sequences that need no work go into both copies. A host
 * string is replaced by its stored text, which goes through the same walk, so whatever it contains
 * lands in its place. A document list is checked and stored as a result list, and the local copy
 * gets a sequence with its id. The ids also go into the caller's vector, so zrqcbd can delete the
 * lists even when the walk failed midway.
 */
#include "engine/search/query/preprocessor.h"

#include <algorithm>

#include "engine/base/markup_writer.h"
#include "engine/base/objects/records.h"
#include "engine/base/objects/session_store.h"
#include "engine/base/paths.h"
#include "engine/base/text.h"
#include "engine/search/results/result_list.h"

namespace orvex {
namespace {

constexpr Site host_string_site{1565};
constexpr Site document_order_site{1635};
constexpr Site list_syntax_site{1637};
constexpr Site list_count_site{1670};
constexpr Site delete_site{1672};

constexpr std::size_t longest_parameters = 254;
constexpr std::size_t longest_host_string_name = 80;
constexpr std::size_t most_temporary_lists = 10;

// Accepts three spellings: the single byte csi, escape with "[", and the current value of
// zrcsi_intro with "C". On a match the introducer is removed from the text. The array has no
// closing zero, hence the explicit size.
bool take_introducer(std::string_view& text) {
  const char typed[] = {zrcsi_intro, 'C'};
  return take_prefix(text, static_cast<char>(csi)) || take_prefix(text, "\033[") ||
         take_prefix(text, std::string_view(typed, sizeof typed));
}

// Takes its view by value, so the caller's text stays where it was.
bool at_introducer(std::string_view text) { return take_introducer(text); }

// Takes the text up to and including the next close; nothing when there is none.
std::optional<std::string_view> take_until_close(std::string_view& text) {
  // On success the text moves past the close and the part before it is returned. Without a close
  // the text is left untouched, because rest is a copy.
  for (std::size_t length = 0; length < text.size(); ++length) {
    if (std::string_view rest = text.substr(length);
        take_introducer(rest) && take_prefix(rest, '}')) {
      return std::exchange(text, rest).substr(0, length);
    }
  }
  return std::nullopt;
}

// An item "9:33" asks for the character with code 33, while a plain "9" goes back to the
// backslash. take_introducer reads zrcsi_intro on each call, so the new spelling holds from the
// next character on, also after the end of a host string that contained the setting.
void follow_introducer_setting(std::string_view parameters) {
  for (const std::string& item : split_at(parameters, ';')) {
    std::int32_t code = '\\';
    if (item.starts_with("9:")) zrufscnl(item.substr(2), "", code);
    if (item == "9" || item.starts_with("9:")) zrcsi_intro = static_cast<char>(code);
  }
}

class DocumentListReader {
 public:
  DocumentListReader(ZRAPIH* api, std::string_view text, std::span<const ZRBHANDLE> collections)
      : api_(api), rest_(text), collections_(collections) {}

  // Collections must not go backwards, nor documents within a collection. For "3 5 5/2 1:4" it
  // adds documents 3 and 5 of collection 0, passes over the repeated 5, and adds document 4 of
  // collection 1. An entry without a collection belongs to the one named last. Positions are
  // checked as numbers and then dropped.
  bool read(HitList& list) {
    for (;;) {
      while (!rest_.empty() && is_one_of(rest_.front(), " \t\n\f\r;")) rest_.remove_prefix(1);
      if (rest_.empty()) return true;
      // Whether this number is a document or a collection shows in the character after it: a colon
      // makes it a collection, and the document follows.
      auto document = take_number();
      if (document && take_prefix(rest_, ':'))
        document = enter_collection(*document) ? take_number() : std::nullopt;
      if (!document) return false;
      while (take_prefix(rest_, '/')) {
        if (!take_number()) return false;
      }
      if (*document < last_document_) return reject(api_, Error::syntax, document_order_site);
      if (std::exchange(last_document_, *document) == *document) continue;
      // Entries for a collection without a handle are checked like the others but add nothing.
      if (collections_[collection_] != ZRBHANDLE::none) list.add_listed(collection_, *document);
    }
  }

 private:
  std::optional<std::int32_t> take_number() {
    constexpr std::int32_t last_to_grow = 214748364;
    if (rest_.empty() || !is_digit(rest_.front())) {
      zreserr(api_, Error::syntax, list_syntax_site);
      return std::nullopt;
    }
    std::int32_t number = 0;
    for (; !rest_.empty() && is_digit(rest_.front()); rest_.remove_prefix(1)) {
      const int digit = rest_.front() - '0';
      // Tested before the multiplication, so the result stays within 32 bits: 214748364 may be
      // followed by 0, giving 2147483640, but a following 1 is refused as too long.
      if (number > last_to_grow - digit) {
        zreserr(api_, Error::too_long, list_syntax_site);
        return std::nullopt;
      }
      number = number * 10 + digit;
    }
    return number;
  }

  bool enter_collection(std::size_t collection) {
    if (collection >= collections_.size()) return reject(api_, Error::too_long, list_syntax_site);
    if (collection < collection_) return reject(api_, Error::syntax, list_syntax_site);
    // Document order starts afresh in a new collection; naming the same collection again keeps the
    // order already reached.
    if (std::exchange(collection_, collection) != collection) last_document_ = 0;
    return true;
  }

  ZRAPIH* api_;
  std::string_view rest_;
  std::span<const ZRBHANDLE> collections_;
  std::size_t collection_ = 0;
  std::int32_t last_document_ = 0;
};

class Preprocessor {
 public:
  Preprocessor(ZRAPIH* api, std::span<const ZRBHANDLE> collections, std::vector<int>& lists)
      : api_(api), collections_(collections), lists_(lists) {}

  // Calls itself through expand_host_string, and all levels append to the same prepared texts. The
  // view start marks where the step began, so its length less that of text is what the step
  // consumed. The two branches that continue have written their own output; the others fall
  // through to the copy at the end.
  bool process(std::string_view text) {
    while (!text.empty()) {
      const std::string_view start = text;
      if (!take_introducer(text)) {
        text.remove_prefix(1);
      } else if (const auto parameters = take_parameters(text); take_prefix(text, "!r")) {
        if (!expand_host_string(text)) return false;
        continue;
      } else if (take_prefix(text, "\"r")) {
        if (!zrqcbo(text)) return false;
        prepared.remote_text += start.substr(0, start.size() - text.size());
        continue;
      } else if (take_prefix(text, 'v')) {
        // The sequence is obeyed here and still copied below, since the parser needs it as well.
        follow_introducer_setting(parameters);
      }
      prepared.text += start.substr(0, start.size() - text.size());
      prepared.remote_text += start.substr(0, start.size() - text.size());
    }
    return true;
  }

  PreparedQuery prepared;

 private:
  // Stops before a final byte, a "!" or a quotation mark, a new introducer, or after 254
  // characters. The stopping character stays in the text for the caller to test.
  static std::string_view take_parameters(std::string_view& text) {
    std::size_t length = 0;
    for (; length < std::min(text.size(), longest_parameters); ++length) {
      const char c = text[length];
      if ((c >= '@' && c <= '~') || c == '!' || c == '"' || at_introducer(text.substr(length)))
        break;
    }
    return std::exchange(text, text.substr(length)).substr(0, length);
  }

  bool expand_host_string(std::string_view& text) {
    const auto name = take_until_close(text);
    if (!name || name->size() > longest_host_string_name)
      return reject(api_, Error::syntax, host_string_site);
    ZRMF* store = session_store(api_);
    const int object = zrmfosch(store, *name, ObjectType::host_string);
    // Holds the strings now being expanded, outermost first. If A names B and B names A, the
    // second A is found here and refused; naming A twice in a row is fine, because it is popped in
    // between.
    if (std::ranges::count(expanding_, object) > 0)
      return reject(api_, Error::host_string_loop, host_string_site);
    const auto stored = object < 0 ? std::nullopt : read_object(store, object);
    if (!stored) return reject(api_, zregerr(api_), host_string_site);
    expanding_.push_back(object);
    const bool expanded = process(stored->c_str());
    expanding_.pop_back();
    return expanded;
  }

  // Stores a document list, and names it in its place.
  bool zrqcbo(std::string_view& text) {
    if (lists_.size() == most_temporary_lists) return reject(api_, Error::busy, list_count_site);
    const auto entries = take_until_close(text);
    if (!entries) return reject(api_, Error::end_of_data, list_syntax_site);
    HitList list;
    list.from_query = true;
    // Parsed before a list is created, so a malformed entry leaves nothing to delete.
    if (!DocumentListReader(api_, *entries, collections_).read(list)) return false;
    const int id = create_result_list(session_store(api_));
    if (id < 0) return false;
    // Recorded before the list is written, so that zrqcbd also deletes it if the write fails.
    lists_.push_back(id);
    // For id 12 this adds CSI "0r12;" CSI "}". The inner parentheses make a string first; without
    // them the character would be added to a pointer.
    prepared.text +=
        static_cast<char>(csi) + ("0r" + std::to_string(id)) + ';' + static_cast<char>(csi) + '}';
    return write_result_list(session_store(api_), id, collections_, list) == 0;
  }

  ZRAPIH* api_;
  std::span<const ZRBHANDLE> collections_;
  std::vector<int>& lists_;
  std::vector<int> expanding_;
};

}  // namespace

std::optional<PreparedQuery> zrqpproc(ZRAPIH* api, std::string_view query,
                                      std::span<const ZRBHANDLE> collections,
                                      std::vector<int>& temporary_lists) {
  Preprocessor preprocessor(api, collections, temporary_lists);
  if (!preprocessor.process(query)) return std::nullopt;
  return std::move(preprocessor.prepared);
}

int zrqcbd(ZRAPIH* api, std::vector<int>& temporary_lists) {
  bool deleted = true;
  // The exchange empties the caller's vector, so a second call has nothing to do. The deletion
  // stands before "&& deleted" so that one failure does not stop the rest.
  for (const int id : std::exchange(temporary_lists, {})) {
    deleted = zrsrodel(session_store(api), id) == 0 && deleted;
  }
  return deleted ? 0 : fail(api, Error::bad_query, delete_site);
}

}  // namespace orvex
