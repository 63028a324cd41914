/*
 * Reads a parameter file token by token and fills a stop set with class overrides and stop words.
 * The parser works line by line in two states: head lines hold settings until the word list
 * begins, and from then on every line holds words. A fault marks the whole parse as failed, but
 * reading goes on with the next line, so that one run can report several faults.
 */
#include "engine/store/text/parameter_file.h"

#include "engine/base/text.h"
#include "engine/base/tokens.h"
#include "engine/store/index_messages.h"
#include "engine/store/occurrence.h"

namespace orvex {
namespace {

constexpr Site token_site{532};
// With the carriage return as a separator, a line that ends in "\r\n" gives a single end of line.
constexpr std::string_view separators = " \t\r\f\x1A";
constexpr std::string_view line_ends = "\n\x85";

enum class Kind { word, equals, quoted, unclosed_quote, end_of_line, end_of_file };

struct Token {
  Kind kind;
  std::string text{};

  bool ends_line() const { return kind == Kind::end_of_line || kind == Kind::end_of_file; }
};

Token read_quoted(ZRFILE& file) {
  Token token{Kind::quoted};
  if (zrufcs(&file, token.text) >= 0) return token;
  zreserr(file.api, Error::unclosed_quote, token_site);
  token.kind = Kind::unclosed_quote;
  return token;
}

// A quote inside a word belongs to it, since quotes are looked for only where a token begins. The
// stops are left unread, so "AL=" gives a word and then an equals sign.
Token read_word(ZRFILE& file) {
  const ByteTable& folding = zricnini();
  Token token{Kind::word};
  for (int c = zrfpbuf(&file);
       c != no_byte && !is_one_of(c, separators) && !is_one_of(c, line_ends) && !is_one_of(c, "#=");
       c = zrfpbuf(&file)) {
    token.text += static_cast<char>(folding[zrfgetc(&file)]);
  }
  return token;
}

/// The next token.
Token zrfgtokn(ZRFILE& file) {
  // Bytes are looked at before they are taken; each pass that goes on takes one. The end of the
  // file is not consumed and is found again by a further call.
  for (bool in_comment = false;; zrfgetc(&file)) {
    const int c = zrfpbuf(&file);
    in_comment = in_comment || c == '#';
    if (c == no_byte) return {Kind::end_of_file};
    // Tested before the comment is skipped, so a line end closes the comment, while "=" within one
    // is passed over.
    if (is_one_of(c, line_ends) || (c == '=' && !in_comment)) {
      zrfgetc(&file);
      return c == '=' ? Token{Kind::equals, "="} : Token{Kind::end_of_line};
    }
    if (in_comment || c == '\0' || is_one_of(c, separators)) continue;
    return is_one_of(c, "\"'") ? read_quoted(file) : read_word(file);
  }
}

class Parser {
 public:
  Parser(ZRSTOPSET& set, ZRFILE& file, std::FILE* messages)
      : set_(set), file_(file), messages_(messages) {}

  bool parse() {
    for (; token_.kind != Kind::end_of_file; ++line_) {
      advance();
      if (in_word_list_) {
        parse_words();
      } else {
        parse_head_line();
      }
      while (!token_.ends_line()) advance();
    }
    return !faulty_;
  }

 private:
  void advance() { token_ = zrfgtokn(file_); }

  void parse_head_line() {
    if (token_.ends_line()) return;
    if (token_.kind != Kind::word) return report(IndexMessage::line_must_begin_with_word);
    const std::string first = token_.text;
    // The second token tells what the first word was: a key if "=" follows, otherwise the first
    // stop word of a list without a heading.
    advance();
    if (token_.kind == Kind::equals) return parse_setting(first);
    if (token_.kind != Kind::word && !token_.ends_line())
      return report(IndexMessage::equals_expected);
    // Set even when the heading is missing after a class, so that this fault is reported once and
    // not again for each line of words.
    in_word_list_ = true;
    if (classes_seen_) return report(IndexMessage::stop_list_key_expected);
    add_word(first);
    parse_words();
  }

  void parse_setting(const std::string& key) {
    if (key == "STOPLIST") {
      in_word_list_ = true;
    } else if (zrvalcc(key) != 0) {
      // The current token is the equals sign; the key replaces its text so that the message shows
      // the name at fault.
      token_.text = key;
      return report(IndexMessage::unknown_class);
    } else {
      classes_seen_ = true;
      advance();
      if (token_.kind == Kind::unclosed_quote) return report(IndexMessage::quote_not_closed);
      if (token_.kind != Kind::quoted) return report(IndexMessage::members_expected);
      set_.overrides.push_back({key, token_.text});
    }
    advance();
    if (!token_.ends_line()) report(IndexMessage::end_of_line_expected);
  }

  void parse_words() {
    for (; token_.kind == Kind::word; advance()) add_word(token_.text);
    if (!token_.ends_line()) report(IndexMessage::stop_word_expected);
  }

  /// Words are cut as the scanner cuts them, and a zero byte would end the stored word.
  void add_word(const std::string& word) {
    set_.words.push_back(word.substr(0, std::min(word.find('\0'), longest_word)));
  }

  // The fault counts even without a message stream. The token shown is the current one, so callers
  // report before they advance.
  void report(IndexMessage fault) {
    faulty_ = true;
    if (!messages_) return;
    ZRAPIH* api = file_.api;
    const std::string seen = !token_.ends_line() ? token_.text
                             : token_.kind == Kind::end_of_line
                                 ? message_line(api, IndexMessage::end_of_line)
                                 : message_line(api, IndexMessage::end_of_file);
    print_message(api, messages_, IndexMessage::parameter_fault, line_, seen,
                  message_line(api, fault));
  }

  ZRSTOPSET& set_;
  ZRFILE& file_;
  std::FILE* messages_;
  Token token_{Kind::end_of_line};
  int line_ = 1;
  bool classes_seen_ = false;
  bool in_word_list_ = false;
  bool faulty_ = false;
};

}  // namespace

int zrfgpars(ZRSTOPSET& set, ZRFILE& file, std::FILE* messages) {
  // On a fault the set keeps the overrides and words gathered so far.
  return Parser(set, file, messages).parse() ? static_cast<int>(set.words.size()) : -1;
}

}  // namespace orvex
