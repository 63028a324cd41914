// The filter "l". A container file is a series of members:
//
//   "A7" | length of the data, 11 octal digits | name | NUL | data
//
// A member is named by the position of its header in the chain below, as 8 hexadecimal digits for
// each position word. A listing has one entry for each member:
//
//   CSI 6s FILTER-LIST NUL  CSI 110s NAME NUL  NUL
#include <algorithm>
#include <optional>

#include "engine/base/record_file.h"
#include "engine/index/filters/filters.h"
#include "engine/index/filters/layers.h"
#include "platform/text.h"

namespace orvex {
namespace {

constexpr Site open_site{104};
constexpr Site info_site{1476};

constexpr int position_words = 2;
constexpr int length_digits = 11;
constexpr std::size_t digits_per_word = 8;

std::string position_text(const Position& position) {
  std::string text;
  for (const PositionWord word : position) text += platform::formatted("%08x", word);
  return text;
}

std::optional<Position> parse_position(std::string_view text, std::size_t words) {
  if (text.size() < words * digits_per_word) return std::nullopt;
  Position position(words);
  for (std::size_t i = 0; i < words * digits_per_word; ++i) {
    const auto digit = hex_digit(text[i]);
    if (!digit) return std::nullopt;
    PositionWord& word = position[i / digits_per_word];
    word = word << 4 | *digit;
  }
  return position;
}

class ContainerFilter : public ReadingFilter {
 public:
  using ReadingFilter::ReadingFilter;

 protected:
  static constexpr StateField data_left{0, 0, 32};

  // Up to the name. False when no member starts here.
  bool read_header() {
    if (!take('A') || !take('7')) return false;
    std::int64_t length = 0;
    for (int i = 0; i < length_digits; ++i) {
      if (peek() == no_byte) return false;
      length = length * 8 + get() % 8;
    }
    set_state(data_left, length);
    return true;
  }
};

class MemberReader final : public ContainerFilter {
 public:
  using ContainerFilter::ContainerFilter;

  bool start_at(const Position& header) {
    if (zrfseek(next.get(), header.data()) != 0 || !read_header()) return false;
    skip_past('\0');
    size_ = state(data_left);
    return true;
  }

  bool has_attributes() const override { return true; }

  // But for its size, a member has the attributes of its container.
  int attributes(const std::string& parent, std::string_view, AttributeMask request,
                 ZRFATTR& answer) override {
    if (zrufgatr(api, parent, no_slot, request, answer) != 0) return -1;
    if (request.has(Attribute::size)) answer.size = size_;
    return 0;
  }

 private:
  void produce() override {
    out.resize(std::min<std::size_t>(state(data_left), buffer.size()));
    out.resize(zrfread(out.data(), 1, out.size(), next.get()));
    set_state(data_left, state(data_left) - std::ssize(out));
  }

  std::int64_t size_ = 0;
};

class MemberLister final : public ContainerFilter {
 public:
  MemberLister(const FilterCall& call, Stream inner)
      : ContainerFilter(call, std::move(inner)),
        filters_(call.argument()),
        header_(zrftsize(next.get())) {}

  bool starts_at_member() {
    return zrftell(next.get(), header_.data()) == 0 && take('A') && take('7') &&
           zrfseek(next.get(), header_.data()) == 0;
  }

 private:
  static constexpr StateField in_name{1, 9};
  static constexpr StateField ended{1, 10};

  void produce() override {
    while (has_room() && !state(ended)) state(in_name) ? copy_name_byte() : begin_entry();
  }

  void begin_entry() {
    if (zrftell(next.get(), header_.data()) != 0 || !read_header()) return set_state(ended, true);
    put_sequence("6s", with_position(filters_, position_text(header_)));
    put('\0');
    put_sequence("110s");
    set_state(in_name, true);
  }

  // Markup in a name could give the entry a filter list of its own.
  void copy_name_byte() {
    const int c = get();
    if (c > 0 && c != csi && c != escape) put(c);
    if (c > 0) return;
    out.append(2, '\0');
    skip(state(data_left));
    set_state(in_name, false);
  }

  std::string filters_;
  Position header_;
};

// What follows the name's slash, in lower case.
std::string options_of(const FilterCall& call) {
  std::string options(call.own_text().substr(call.own_text().find('/') + 1));
  std::ranges::transform(options, options.begin(), to_lower);
  return options;
}

}  // namespace

int zrflbin(FilterCall& call) {
  call.layer.position_words = position_words;
  const bool has_option = call.own_text().find('/') != std::string_view::npos;
  const bool lacks_list = options_of(call).starts_with('x') && !call.has_argument();
  return !has_option || lacks_list ? fail(call.api, Error::syntax, info_site) : 0;
}

int zrflbop(const FilterCall& call, Stream& chain) {
  const std::string text = options_of(call);
  std::string_view options = text;
  bool opened = false;
  if (options.starts_with('x')) {
    opened = add_layer<MemberLister>(call, chain).starts_at_member();
  } else if (take_prefix(options, "r/")) {
    const auto header = parse_position(options, zrftsize(chain.get()));
    opened = header && add_layer<MemberReader>(call, chain).start_at(*header);
  }
  return opened ? 0 : fail(call.api, Error::bad_argument, open_site);
}

}  // namespace orvex
