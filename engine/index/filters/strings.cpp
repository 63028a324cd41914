// The filter "zs": the runs of printable characters in any file, each ended by a line feed.
#include "engine/index/filters/filters.h"
#include "engine/index/filters/layers.h"

namespace orvex {
namespace {

class StringsFilter final : public ReadingFilter {
 public:
  using ReadingFilter::ReadingFilter;

 private:
  // A file begins inside a run.
  static constexpr StateField between_runs{0, 9};
  static constexpr std::size_t shortest_run = 4;

  static bool is_text(int c) { return (c >= ' ' && c <= '~') || is_one_of(c, "\t\n\r\f"); }

  void produce() override {
    while (has_room() && peek() != no_byte) state(between_runs) ? find_run() : copy(get());
  }

  void find_run() {
    std::string start;
    for (int c = 0; start.size() < shortest_run; start += static_cast<char>(c)) {
      if (!is_text(c = get())) return;
    }
    put(start);
    set_state(between_runs, false);
  }

  void copy(int c) {
    if (is_text(c)) return put(c);
    const std::size_t before = out.size();
    if (c == '\b') return out.resize(before - (before > 0));
    if (c > '~') append_translated(latin1_, c, out);
    if (out.size() > before) return;
    put('\n');
    set_state(between_runs, true);
  }

  const TranslationTable& latin1_ = inward_table(CharacterSet::latin1);
};

}  // namespace

int stringz_ropen(const FilterCall& call, Stream& chain) {
  add_layer<StringsFilter>(call, chain);
  return 0;
}

}  // namespace orvex
