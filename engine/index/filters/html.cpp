// The filter "chtml". It passes no text on, but lists a document's sections (H1 to H4):
//
//   CSI 110s TITLE NUL  CSI 111s HEADER NUL  CSI 112s LINE NUL  CSI 114s ANCHOR NUL
//   CSI 6s FILTER-LIST NUL  NUL
#include <optional>
#include <vector>

#include "engine/index/filters/filters.h"
#include "engine/index/filters/html_trace.h"
#include "engine/index/filters/layers.h"

namespace orvex {
namespace {

constexpr Site open_site{1579};

constexpr std::size_t longest_text = 80;
constexpr std::size_t longest_anchor = 103;
constexpr std::size_t longest_tag = 255;
constexpr std::string_view white_space = " \t\n\v\f\r";

enum class Tag : char { title, title_end, header, header_end, other };

bool contains(std::string_view text, std::string_view part) { return text.find(part) != text.npos; }

// The tag comes without its ">", so "<H1" matches whole and "<H1 ALIGN=LEFT" matches by the blank
// after the name, while "<H10" matches neither way.
bool is_tag(std::string_view tag, const std::string& name) {
  return tag == name || contains(tag, name + ' ');
}

// NUL or markup in a text could forge an entry with a filter list of its own.
void append_harmless(std::string& text, int c, std::size_t limit) {
  if (c != '\0' && c != csi && c != escape && text.size() < limit) text += static_cast<char>(c);
}

// Takes the value after the first "=" that follows NAME, so NAME = "INTRO" gives INTRO. The value
// ends at a quote, at white space or with the tag. Without NAME the search for "=" starts at npos
// and fails too, so the result is nothing.
std::optional<std::string> anchor_name(std::string_view tag) {
  const std::size_t equals = tag.find('=', tag.find("NAME"));
  if (equals == tag.npos) return std::nullopt;
  tag.remove_prefix(std::min(tag.find_first_not_of(white_space, equals + 1), tag.size()));
  take_prefix(tag, '"');
  std::string name;
  for (const std::uint8_t c : bytes_of(tag)) {
    if (c == '"' || is_one_of(c, white_space)) break;
    append_harmless(name, c, longest_anchor);
  }
  return name;
}

// Reads the document tag by tag up to the start of a header and delivers that section's entry as
// one batch. The title and the stack of open tags live on from batch to batch, while the anchor is
// forgotten when a new one begins.
class SectionLister final : public ReadingFilter {
 public:
  SectionLister(const FilterCall& call, Stream inner)
      : ReadingFilter(call, std::move(inner)),
        trace_(call.api->state.get<HtmlTraceFile>().path),
        filters_(call.argument()) {
    const HtmlTrace::Step step(trace_, "entered htopen", "exited htopen");
  }

 private:
  // Line feeds read so far, held at 1048575 once they get there. The count sits in the position
  // words and so belongs to what a seek restores.
  static constexpr StateField line_feeds{0, 8, 20};

  void produce() override {
    const HtmlTrace::Step step(trace_, "entered htfill", "exited htfill");
    anchor_.clear();
    // When the input ends without another header the batch stays empty, which ends the list.
    for (int c = 0; (c = get_counted()) != no_byte;) {
      const Tag tag = c == '<' ? process_html_format() : Tag::other;
      if (tag == Tag::title) process_html_title();
      if (tag == Tag::header) return put_section();
    }
  }

  // The class reads its input through here alone; a byte taken with plain get() would be missing
  // from the line count.
  int get_counted() {
    const int c = get();
    if (c == '\n') set_state(line_feeds, state(line_feeds) + 1);
    return c;
  }

  void pushattrlist(Tag tag) {
    const HtmlTrace::Step step(trace_, "Entered pushattrlist", "Exited pushattrlist");
    trace_.debug(open_tags_.empty() ? "empty list" : "not empty list\nattached to head of list");
    open_tags_.push_back(tag);
  }

  Tag popattrlist() {
    const HtmlTrace::Step step(trace_, "Entered popattrlist", "Exited popattrlist");
    // A stray end tag finds nothing to pop and is harmless to the stack.
    if (open_tags_.empty()) return Tag::other;
    const Tag tag = open_tags_.back();
    open_tags_.pop_back();
    return tag;
  }

  Tag opened(Tag tag) {
    pushattrlist(tag);
    return tag;
  }
  Tag closed(Tag tag) {
    popattrlist();
    return tag;
  }

  // Start tags push and end tags pop. A named end tag reports its own kind whatever it pops; the
  // nameless "</" takes its kind from the innermost open tag.
  Tag classify(const std::string& tag) {
    if (is_tag(tag, "<TITLE")) return opened(Tag::title);
    if (is_tag(tag, "</TITLE")) return closed(Tag::title_end);
    for (const std::string name : {"H1", "H2", "H3", "H4"}) {
      if (is_tag(tag, "<" + name)) return opened(Tag::header);
      if (is_tag(tag, "</" + name)) return closed(Tag::header_end);
    }
    if (contains(tag, "<A ")) {
      // An anchor without NAME, such as one with HREF alone, keeps the name found before it.
      anchor_ = anchor_name(tag).value_or(anchor_);
      return opened(Tag::other);
    }
    if (tag != "</") return contains(tag, "</") ? closed(Tag::other) : opened(Tag::other);
    const Tag innermost = popattrlist();
    if (innermost == Tag::header) return Tag::header_end;
    return innermost == Tag::title ? Tag::title_end : Tag::other;
  }

  // Reads the rest of a tag whose "<" has been read.
  Tag process_html_format() {
    const HtmlTrace::Step step(trace_, "Entered process_html_format", "Exited process_html_format");
    std::string tag = "<";
    // The length is tested before the read, so a tag that reaches 255 bytes loses none: it counts
    // as other, and the caller reads the rest of it as text.
    for (int c = 0; tag.size() < longest_tag && (c = get_counted()) != no_byte && c != '>';) {
      tag += static_cast<char>(to_upper(c));
    }
    for (const std::string_view line : {std::string_view("Printing tag"), {tag}, {"Printed tag"}}) {
      trace_.debug(line);
    }
    return tag.size() == longest_tag ? Tag::other : classify(tag);
  }

  // Reading goes on to the end tag or the end of the input even when the text already has its 80
  // bytes. Line feeds are dropped with no blank in their place.
  std::string read_text_up_to(Tag end) {
    std::string text;
    for (int c = 0; (c = get_counted()) != no_byte;) {
      // A tag inside the text is consumed here even when it is not the one that ends it.
      if (c == '<' && process_html_format() == end) break;
      if (c != '<' && c != '\n') append_harmless(text, c, longest_text);
    }
    return text;
  }

  void process_html_title() {
    const HtmlTrace::Step step(trace_, "Entered process_html_title", "Exited process_html_title");
    title_ = read_text_up_to(Tag::title_end);
  }

  std::string process_html_h2header(Position& start) {
    const HtmlTrace::Step step(trace_, "Entered process_html_h2header",
                               "Exited process_html_h2header");
    // The position must be taken before the header's text is read, so that it points just behind
    // the start tag.
    zrftell(next.get(), start.data());
    return read_text_up_to(Tag::header_end);
  }

  void put_field(std::string_view id, std::string_view text) {
    put_sequence(id, "s", text);
    put('\0');
  }

  void put_section() {
    Position start(zrftsize(next.get()));
    const std::string header = process_html_h2header(start);
    // With an anchor the line is 0, and without one the anchor is "<NULL>". The count is taken
    // after the header was read, so line feeds inside the header are in it.
    const std::string line = std::to_string(anchor_.empty() ? state(line_feeds) : 0);
    const std::string anchor = anchor_.empty() ? "<NULL>" : anchor_;
    trace_.debug("LINENO\n" + line + "\nTAG\n" + anchor);
    put_field("110", title_);
    put_field("111", header);
    put_field("112", line);
    put_field("114", anchor);
    const HtmlTrace::Step step(trace_, "entered update_filter", "exited update_filter");
    // The list "t/@:s!@" with the position 71 becomes "t/71:s!@"; the second "@" stays for a later
    // use.
    put_field("6", with_position(filters_, std::to_string(start.front())));
    put('\0');
  }

  HtmlTrace trace_;
  std::string filters_;
  std::string title_;
  std::string anchor_;
  // The innermost tag is last. What gets popped matters only to the nameless end tag.
  std::vector<Tag> open_tags_;
};

}  // namespace

int htxopen(const FilterCall& call, Stream& chain) {
  // An entry needs the first position word of the layer beneath, so a layer that has none is
  // refused, as is a call without a list to put the position in.
  if (!call.has_argument() || zrftsize(chain.get()) == 0) {
    return fail(call.api, Error::bad_argument, open_site);
  }
  add_layer<SectionLister>(call, chain);
  return 0;
}

}  // namespace orvex
