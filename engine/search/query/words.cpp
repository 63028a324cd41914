/*
 * Turns the scanner's word tokens into nodes of the query tree. A plain or truncated word becomes
 * an OR filled by a lookup. Parts that run together become a phrase inside an OR, and their text
 * is gathered meanwhile, so that closing the phrase can also look them up as one word. A word to
 * be expanded is not looked up here: it goes back to the scanner with its other forms, inside an
 * OR that has the expansion turned off.
 */
#include "engine/search/query/words.h"

#include <algorithm>

#include "engine/base/text.h"

namespace orvex {
namespace {

constexpr std::string_view possessive_ending = "'S";

bool is_of(char type, std::initializer_list<CharClass> classes) {
  return std::ranges::count(classes, static_cast<CharClass>(type)) > 0;
}

bool is_letter_class(char type) { return is_of(type, {CharClass::letter, CharClass::accent}); }

bool is_pattern_mark(char type) {
  return is_of(type, {CharClass::truncation, CharClass::wildcard});
}

bool is_word_class(char type) {
  return is_letter_class(type) || is_pattern_mark(type) || is_of(type, {CharClass::digit});
}

std::string folded(std::string word, const ZRIVMTAB& tables) {
  for (char& c : word) {
    // The cast keeps a byte above 127 from becoming a negative index where char is signed.
    c = is_of(c, {CharClass::hyphen}) ? '-' : tables.folding[static_cast<std::uint8_t>(c)];
  }
  return word;
}

bool expands_by_thesaurus(ParserState& state) {
  return state.parameters().mode.has_any(TermMode::synonyms | TermMode::suffixes);
}

// Patterns and stop words have none.
bool find_other_forms(ParserState& state, const QueryToken& token,
                      std::vector<std::string>& forms) {
  const std::string word = folded(token.text, state.tables);
  if (std::ranges::any_of(token.classes, is_pattern_mark) ||
      zruswis(state.vocabulary.stop_set(), word)) {
    return true;
  }
  const ZRQPARM& parameters = state.parameters();
  if (!expands_by_thesaurus(state)) {
    // Without a lemmatizer there are simply no other forms, which is a success; false is left for
    // a lookup that fails.
    return !state.lemmatizer ||
           state.lemmatizer->zrqlookp(word, token.classes, parameters.lemma_level,
                                      state.area.room(), forms);
  }
  if (!state.thesaurus) return true;
  if (parameters.mode.has(TermMode::synonyms)) state.thesaurus->zrqtsyn(word, forms);
  if (parameters.mode.has(TermMode::suffixes)) state.thesaurus->zrqtsuf(word, forms);
  return true;
}

// A form comes from a file, and must not bring control sequences into the query.
void append_form(ClassedText& fed, const std::string& form, const ZRIVMTAB& tables) {
  // The space in front parts the form from the word before it.
  for (const char c : " " + form) {
    const CharClass type = tables.classes[static_cast<std::uint8_t>(c)];
    if (type != CharClass::ignored && type != CharClass::introducer) fed.append(c, type);
  }
}

}  // namespace

void ClassedText::append(char byte, CharClass type) {
  text += byte;
  classes += static_cast<char>(type);
}

void ClassedText::append(const QueryToken& token) {
  text += token.text;
  classes += token.classes;
}

// A word is the OR of the entries it matches.
bool WordReader::add_word(const TermPattern& pattern) {
  // The OR has to be open before the lookup, so that the entries found become its children.
  if (!state_.operators.zrqopalc(NodeKind::any_of, Weighing::once) || !state_.look_up(pattern)) {
    return false;
  }
  state_.operators.zrqopchk();
  return true;
}

bool WordReader::zrqsimpl(const QueryToken& token) {
  // The last part of a joined word arrives as a plain word, so its text must be added here too, or
  // the one-word lookup would miss its end.
  if (joined_) joined_->append(token);
  TermPattern pattern(token.text, token.classes, state_.tables);
  // One digit or pattern mark in the word is enough to rule the ending out.
  if (state_.parameters().mode.has(TermMode::possessives) &&
      std::ranges::all_of(token.classes, is_letter_class)) {
    pattern.allow_ending(possessive_ending);
  }
  return add_word(pattern);
}

bool WordReader::zrqnrmrt(const QueryToken& token) {
  if (joined_) {
    joined_->append(token);
    // The mark goes into the gathered text as well, so that the parts taken as one word are still
    // truncated.
    joined_->append(static_cast<char>(CharClass::truncation), CharClass::truncation);
  }
  TermPattern pattern(token.text, token.classes, state_.tables);
  pattern.truncate();
  return add_word(pattern);
}

bool WordReader::zrqipgen() {
  if (!state_.operators.zrqopalc(NodeKind::any_of, Weighing::once) ||
      !state_.operators.zrqopalc(NodeKind::phrase, Weighing::once)) {
    return false;
  }
  state_.parameters().span = 0;
  joined_.emplace();
  return true;
}

bool WordReader::zrqimphr(const QueryToken& token) {
  if (!joined_ && !zrqipgen()) return false;
  joined_->append(token);
  // The scanner leaves a joiner at a word's end on the word, where the index has none.
  std::string_view classes = token.classes;
  while (!classes.empty() &&
         state_.tables.punctuation.contains(static_cast<CharClass>(classes.back()))) {
    classes.remove_suffix(1);
  }
  // Text and classes run in parallel, so the length left in one cuts the other. Of five bytes with
  // one joiner at the end, four are looked up and zrqpunct(1) leaves room for the fifth; a token
  // of punctuation alone gives only the room.
  const std::string_view word = std::string_view(token.text).substr(0, classes.size());
  if (!word.empty() && !add_word({word, classes, state_.tables})) return false;
  return word.size() == token.text.size() || zrqpunct(token.text.size() - word.size());
}

bool WordReader::zrqpunct(std::size_t length) {
  Node gap = zrscrop(state_.api, state_.area, NodeKind::ignored);
  if (!gap) return false;
  gap->extent = static_cast<std::int32_t>(length);
  state_.current().node->children.push_back(std::move(gap));
  return true;
}

bool WordReader::zrqipend() {
  if (!joined_) return true;
  // Taking the text out also marks the phrase as closed, even if the lookup below fails.
  const ClassedText parts = *std::exchange(joined_, std::nullopt);
  // First the phrase closes, then the OR around it.
  state_.operators.zrqopchk();
  // With the phrase closed, the OR is the innermost operator, so the joined word lands beside the
  // phrase as an alternative: parts e and mail around a soft hyphen also find email.
  if (!look_up_as_one_word(parts)) return false;
  state_.operators.zrqopchk();
  return true;
}

// Does nothing when the parts make no word.
bool WordReader::look_up_as_one_word(const ClassedText& parts) {
  if (parts.classes.ends_with(static_cast<char>(CharClass::hyphen))) return true;
  ClassedText word;
  for (std::size_t i = 0; i < parts.text.size(); ++i) {
    const char type = parts.classes[i];
    if (is_of(type, {CharClass::hyphen})) continue;
    if (!is_word_class(type)) return true;
    word.append(parts.text[i], static_cast<CharClass>(type));
  }
  if (word.text.empty()) return true;
  // A word over the limit is cut and truncated, so it matches by its beginning instead of not at
  // all.
  TermPattern pattern(word.text.substr(0, longest_word), word.classes.substr(0, longest_word),
                      state_.tables);
  if (word.text.size() > longest_word) pattern.truncate();
  return state_.look_up(pattern);
}

bool zrqterm(ParserState& state, const QueryToken& token) {
  // Chosen before the setting changes, since the choice reads that setting. If it stayed on, the
  // words fed back would be expanded again without end.
  const Setting source = expands_by_thesaurus(state) ? Setting::expansion : Setting::lemma_level;
  std::vector<std::string> forms;
  if (!find_other_forms(state, token, forms) ||
      !state.operators.zrqopalc(NodeKind::any_of, Weighing::once)) {
    return false;
  }
  // What gave the forms is off inside the OR. Those of the thesaurus still meet the lemma rules.
  state.parameters().zrqvpset(source, 0, state.highest_zone);

  ClassedText fed{token.text, token.classes};
  for (const std::string& form : forms) append_form(fed, form, state.tables);
  // The two bytes added here close the OR opened above. They have no classes, so the text is two
  // longer than its classes.
  state.scanner.inject(fed.text + static_cast<char>(csi) + '}', fed.classes);
  return true;
}

}  // namespace orvex
