/*
 * Drives the writer through zrfuqf, with a provider that hands over a fixed value and kind, and
 * compares the bytes written.
 */
#include "engine/base/markup_writer.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

std::string written(const ControlSequence& reference, const std::string& value, ValueKind kind) {
  MarkupCaller caller;
  caller.provider = [&](const ValueRequest&, ValueKind& how) {
    how = kind;
    return value;
  };
  std::string out;
  return zrfuqf(caller, 0, reference, 0, out, 100, 0) < 0 ? "refused" : out;
}

TEST(MarkupWriter, TurnsTypedCharactersIntoOperators) {
  using enum ValueKind;
  const struct {
    const char* value;
    ValueKind kind;
    const char* markup;
  } cases[] = {{"a \"b c\" x*", quote, "a \033[pb c\033[} x\033[-w"},
               {"[a [b] \"c", quote, "\033[ya b \033[pc\033[}\033[}"},
               {"<c* +> \\? ]", quote, "\033[12vc* +\033[11v ? ]"},
               {"e-mail x?", quote_words, "\033[12ve-mail\033[11v \033[12vx\033[11v\033[!w"},
               {"5 Sep 94", date, "19940905"}};
  for (const auto& [value, kind, markup] : cases) {
    EXPECT_EQ(written({'[', '$', {1, 0}}, value, kind), markup);
  }

  // This set gives all 18 roles a character. It is shared by the process, so zrfuqini has to bring
  // back the default before other tests run.
  zrfuqspc("\"\"[]*?-{}\\|&!<>=%@");
  EXPECT_EQ(written({'[', '$', {1, 0}}, "@40%3\"a %5 b\"|c", quote),
            "\x9B"
            "40$s\033[3pa \033[2:5vb\033[}\033[}\033[uc");
  EXPECT_EQ(written({'[', '$', {1, 0, 0, 0, 4}}, "> 5 7", quote), "\033[>z 5\033[} \033[=z7\033[}");
  zrfuqini();
}

TEST(MarkupWriter, FillsAColumn) {
  // Without "$" the kind quote is ignored. The limit of 3 lets through x, e and z, as the
  // diacritic before e is not counted, and five spaces fill the width of 8.
  EXPECT_EQ(written({'[', 0, {1, 8, 3}},
                    "x\xC2"
                    "ezuvw",
                    ValueKind::quote),
            "x\xC2"
            "ez     ");
  EXPECT_EQ(written({'m', 0, {1, 8}}, "", ValueKind::copy), "refused");
}

}  // namespace
}  // namespace orvex
