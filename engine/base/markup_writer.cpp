/*
 * Writes a field's value as query markup or into a column of fixed width. zrfuqf checks the
 * reference, gets the value and its kind from the caller's provider, and runs a ValueWriter over
 * it. The writer goes character by character: control sequences are copied, a character with a
 * role may change the state or write an operator, and the rest is text. A typed zone and the
 * literal marks wait until something follows that needs them. The quote set is shared by the whole
 * process, so zrfuqspc changes the roles for every later call.
 */
#include "engine/base/markup_writer.h"

#include <algorithm>
#include <array>

#include "engine/base/dates.h"
#include "engine/base/text.h"

namespace orvex {

char zrcsi_intro = '\\';

namespace {

constexpr Site writer_site{552};

// A character's place in the quote set is cast to its Role, so this order is the order of the set.
// play_operator tests ranges: either to but_not, and less to equal, must stay side by side.
enum class Role {
  open_phrase,
  close_phrase,
  open_group,
  close_group,
  truncation,
  wildcard,
  hyphen,
  literal_on,
  literal_off,
  quote_next,
  either,
  both,
  but_not,
  less,
  greater,
  equal,
  span,
  zone,
  none,
};

constexpr std::string_view default_quote_set = "\"\"[]*?-<>\\";
constexpr std::string_view close = "\033[}";
constexpr std::size_t unlimited_length = 32767;

// Room for 18 roles and a NUL. zrfuqspc clears it and copies 18 characters at most, so the text at
// data() always ends.
constinit std::array<char, static_cast<std::size_t>(Role::none) + 1> chosen_quote_set{};
constinit bool quote_set_chosen = false;

std::string_view quote_set() {
  return quote_set_chosen ? chosen_quote_set.data() : default_quote_set;
}

// Takes the first place found, so a character at both phrase places is open_phrase each time, and
// play_bracket toggles for either role. The default set ends at place 9, so with it the roles from
// either on never arise.
Role role_of(char c) {
  const std::size_t place = quote_set().find(c);
  return place == std::string_view::npos ? Role::none : static_cast<Role>(place);
}

class ValueWriter {
 public:
  ValueWriter(std::string_view value, ValueKind kind, bool compares, std::string& out,
              std::size_t room)
      : rest_(value),
        out_(out),
        room_(room),
        quotes_(kind == ValueKind::quote || kind == ValueKind::quote_words),
        by_words_(kind == ValueKind::quote_words),
        compares_(compares) {}

  /// Writes at most `limit` printable characters of the value; their number.
  std::size_t write(std::size_t limit) {
    while (!rest_.empty() && printed_ < limit && !full_) {
      if (take_prefix(rest_, "\033[") || take_prefix(rest_, static_cast<char>(csi))) {
        copy_sequence();
      } else if (const char c = take(); is_diacritic(static_cast<std::uint8_t>(c))) {
        begin_text();
        put({&c, 1});
      } else if (!quotes_ || !play(role_of(c))) {
        text(c);
      }
    }
    std::string closes;
    for (const bool open : {in_phrase_, group_depth_ > 0, in_comparison_})
      closes += open ? close : "";
    if (!full_) put(closes);
    return printed_;
  }

  bool full() const { return full_; }

 private:
  char take() {
    const char c = rest_.front();
    rest_.remove_prefix(1);
    return c;
  }

  // A piece goes in whole or not at all, so no operator is cut in half. Once one does not fit,
  // later ones are dropped too, however short.
  void put(std::string_view piece) {
    full_ = full_ || out_.size() + piece.size() > room_;
    if (!full_) out_ += piece;
  }

  // The body runs to the first byte from '@' to '~'; without one, it is all that is left of the
  // value.
  void copy_sequence() {
    const auto final_byte =
        std::ranges::find_if(rest_, [](char c) { return c >= '@' && c <= '~'; });
    const std::string_view body = rest_.substr(0, final_byte - rest_.begin() + 1);
    put(std::string(1, csi).append(body));
    rest_.remove_prefix(body.size());
  }

  void put_zone() {
    if (!zone_.empty()) put(std::string(1, csi) + std::exchange(zone_, {}) + "$s");
  }

  void end_literal() {
    if (std::exchange(literal_written_, false)) put("\033[11v");
  }

  void put_operator(std::string_view body) {
    end_literal();
    put_zone();
    put("\033[" + std::string(body));
  }

  void put_close() {
    end_literal();
    put(close);
  }

  // The literal mark is written only when text comes, so an empty literal leaves none. With
  // comparisons on, text outside a comparison opens an equal one of its own.
  void begin_text() {
    put_zone();
    if (compares_ && quotes_ && !std::exchange(in_comparison_, true)) put("\033[=z");
    if ((by_words_ || in_literal_) && !std::exchange(literal_written_, true)) put("\033[12v");
  }

  // A blank closes a comparison only once its operand has begun: in "> 5 7" the first blank stays
  // inside, the second closes it, and 7 opens an equal comparison. Inside a literal a blank ends
  // nothing. Control codes, which have neither bit of 0x60, are written but not counted.
  void text(char c) {
    constexpr int printable_bits = 0x60;
    if (!is_one_of(c, " \t\n")) {
      begin_text();
      operand_begun_ = in_comparison_;
    } else if (!in_literal_) {
      end_literal();
      if (std::exchange(operand_begun_, false) && std::exchange(in_comparison_, false)) put(close);
    }
    put({&c, 1});
    if (!full_ && (c & printable_bits) != 0) ++printed_;
  }

  // A number of more than five digits is dropped, and the digits from the sixth on are text.
  std::string take_number() {
    constexpr std::size_t most_digits = 5;
    std::string digits;
    while (digits.size() < most_digits && !rest_.empty() && is_digit(rest_.front()))
      digits += take();
    return !rest_.empty() && is_digit(rest_.front()) ? "" : digits;
  }

  // False when the character is only text here.
  bool play(Role role) {
    if (in_literal_ && role != Role::literal_off) return false;
    switch (role) {
      case Role::open_phrase:
      case Role::close_phrase:
      case Role::open_group:
      case Role::close_group:
        return play_bracket(role);
      case Role::literal_on:
      case Role::literal_off:
      case Role::quote_next:
        return play_quoting(role);
      case Role::span:
      case Role::zone:
        return play_number(role);
      default:
        return play_operator(role);
    }
  }

  // Nested groups are only counted: "[a [b]" writes one opening, and one close at the end is
  // enough. A pending span goes before the letter of the phrase or group, as in 3p, and is used
  // up.
  bool play_bracket(Role role) {
    if (role == Role::open_group) {
      if (group_depth_++ == 0) put_operator(std::exchange(span_, {}) + "y");
    } else if (role == Role::close_group) {
      if (group_depth_ == 0) return false;
      if (--group_depth_ > 0) return true;
      put_close();
      zone_.clear();
    } else if ((in_phrase_ = !in_phrase_)) {
      put_operator(std::exchange(span_, {}) + "p");
    } else {
      put_close();
    }
    return true;
  }

  bool play_quoting(Role role) {
    if (role == Role::quote_next) {
      if (!rest_.empty()) text(take());
      return true;
    }
    if (role == Role::literal_off && !in_literal_) return false;
    in_literal_ = role == Role::literal_on;
    if (!in_literal_) end_literal();
    return true;
  }

  bool play_number(Role role) {
    (role == Role::zone ? zone_ : span_) = take_number();
    // Inside a phrase the span is written at once and the blanks after it are dropped: "a %5 b"
    // gives 2:5v directly before b. Elsewhere it waits for the next phrase or group.
    if (role == Role::span && in_phrase_ && group_depth_ == 0 && !span_.empty()) {
      put_operator("2:" + std::exchange(span_, {}) + "v");
      while (take_prefix(rest_, ' ')) continue;
    }
    return true;
  }

  bool play_operator(Role role) {
    constexpr std::pair<Role, std::string_view> bodies[] = {
        {Role::truncation, "-w"}, {Role::wildcard, "!w"}, {Role::hyphen, "-~"},
        {Role::either, "u"},      {Role::both, "t"},      {Role::but_not, "x\033[u"},
        {Role::less, "<z"},       {Role::greater, ">z"},  {Role::equal, "=z"}};
    const auto* entry = std::ranges::find(bodies, role, &std::pair<Role, std::string_view>::first);
    const bool comparison = role >= Role::less && role <= Role::equal;
    // False makes the character text: by words, e-mail keeps its hyphen, and comparison signs act
    // only when the option asks for them. Role::none has no entry and so ends here too.
    if (entry == std::end(bodies) || (role == Role::hyphen && by_words_) ||
        (comparison && !compares_)) {
      return false;
    }
    if (role >= Role::either && role <= Role::but_not) put_close();
    if (comparison && std::exchange(in_comparison_, true)) put_close();
    // Blanks between the operator and its operand must not close the new comparison.
    if (comparison) operand_begun_ = false;
    put_operator(entry->second);
    return true;
  }

  std::string_view rest_;
  std::string& out_;
  std::size_t room_;
  bool quotes_;
  bool by_words_;
  bool compares_;

  std::size_t printed_ = 0;
  bool full_ = false;
  bool in_phrase_ = false;
  int group_depth_ = 0;
  bool in_literal_ = false;
  bool literal_written_ = false;
  bool in_comparison_ = false;
  bool operand_begun_ = false;
  std::string zone_;
  std::string span_;
};

std::string date_as_number(std::string_view typed, int options) {
  constexpr int option_shift = 2;
  // Drops the two low bits of the options and moves the rest up two places: 7 becomes 4, then 16.
  const auto how = Flags<Date>::from_word((options & ~3) << option_shift) | Date::packed;
  return zrudntos(zrudston(typed, how), Date::packed | Date::year_first);
}

}  // namespace

int zrfuqf(MarkupCaller& caller, int flags, const ControlSequence& reference, std::size_t start,
           std::string& out, std::size_t size, std::intptr_t extra) {
  enum Parameter : std::size_t { field, width, longest, option = 4, date_options = 6 };
  const auto& given = reference.parameters;
  if (reference.final_byte != '[' || given.size() <= width || size == 0) {
    return fail(&caller, Error::bad_argument, writer_site);
  }
  const auto parameter = [&given](Parameter which, int otherwise) {
    return which < given.size() ? given[which] : otherwise;
  };
  const std::size_t columns = given[width];
  const std::size_t asked = parameter(longest, given[width]);
  const std::size_t most = asked == 0 ? unlimited_length : asked;
  // The provider is told the larger of the two lengths, while a column takes the smaller: {1, 8,
  // 3} asks for 8, prints 3 characters at most and is padded to 8.
  const ValueRequest request{given[field],
                             parameter(option, 1),
                             parameter(date_options, 0),
                             std::max(columns, most),
                             extra,
                             flags};
  const bool as_query = reference.intermediate == '$';
  ValueKind kind = as_query ? ValueKind::quote : ValueKind::copy;

  zrecall(&caller);
  out.clear();
  auto value = caller.provider ? caller.provider(request, kind) : std::nullopt;
  // An error that the provider set is kept; unknown_name is for when it set none. The 1 returned
  // counts the NUL of an empty value.
  if (!value) {
    if (zregerr(&caller) == Error::none) zreserr(&caller, Error::unknown_name, writer_site);
    return 1;
  }
  if (!as_query) kind = ValueKind::copy;
  if (kind == ValueKind::date) value = date_as_number(*value, request.date_options);

  // The min keeps a start beyond the value's end from making substr throw, and size - 1 leaves a
  // byte for the NUL.
  ValueWriter writer(std::string_view(*value).substr(std::min(start, value->size())), kind,
                     request.option == ValueRequest::comparison_option, out, size - 1);
  const std::size_t printed = writer.write(as_query ? std::string::npos : std::min(columns, most));
  if (writer.full()) zreserr(&caller, Error::too_long, writer_site);
  if (!as_query) out.append(std::min(columns - printed, size - 1 - out.size()), ' ');
  return static_cast<int>(out.size()) + 1;
}

// An empty choice is not the same as none: it leaves no character with a role.
std::string zrfuqspc(std::optional<std::string_view> chosen) {
  chosen_quote_set = {};
  quote_set_chosen = chosen.has_value();
  if (chosen) chosen->copy(chosen_quote_set.data(), chosen_quote_set.size() - 1);
  return std::string(quote_set());
}

}  // namespace orvex
