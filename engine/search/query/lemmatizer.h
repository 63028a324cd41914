// Variants of a word, made by the replacement rules of a rule file.
//
// A rule is a line: its type, a pattern of 4 characters (filled up with blanks), and a replacement
// of up to 4. Type ":" replaces anywhere, "%" at the word's end, and ">" is kept but never applied.
// Whatever stands outside a rule is a comment.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/stream.h"
#include "engine/store/text/character_classes.h"

namespace orvex {

class Lemmatizer {
 public:
  /// Reads a rule file. Nothing when it cannot be opened, which is no error, or when its rules are
  /// bad, which is.
  static std::optional<Lemmatizer> zrqlopen(ZRAPIH* api, const std::string& path,
                                            const ZRIVMTAB& tables);

  /// Level 0 turns the rules off.
  void set_level(std::string_view text);

  /// Adds the variants of a word in upper case, from the one with all matches applied down to the
  /// one with only the first. Level 1 asks for the lemmatizer's own. They may take `room` bytes.
  bool zrqlookp(const std::string& word, std::string_view classes, int level, std::size_t room,
                std::vector<std::string>& variants) const;

 private:
  struct Rule {
    char type;
    std::string pattern;
    std::string replacement;
  };
  struct Match {
    std::size_t position;
    const Rule* rule;
  };
  class Generator;

  /// Reads the rules; finds where they match in a word.
  bool zrqlrtab(ZRFILE* file, const ZRIVMTAB& tables);
  std::vector<Match> zrqlprm(const std::string& word, bool has_suffix) const;

  ZRAPIH* api_ = nullptr;
  std::vector<Rule> rules_;
  std::int32_t level_ = 1;
};

}  // namespace orvex
