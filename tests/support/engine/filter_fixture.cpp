/*
 * Runs documents through filter chains and checks what comes out. Each check writes its document
 * to the scratch directory and opens a chain on it through open. The two longer checks test that a
 * saved position gives the same text again, and that damaged input ends in an error or in bounded
 * output.
 */
#include "tests/support/engine/filter_fixture.h"

#include <random>

#include "engine/store/text/captured_fields.h"

namespace test {

using namespace orvex;

FilterTest::FilterTest() { zrfcinit(api); }

Stream FilterTest::open(std::string_view filters, std::string_view document) {
  zrfcsd(api);
  return zrfopn(api, scratch.write(path, document), filters);
}

std::string FilterTest::through(std::string_view filters, std::string_view document) {
  const Stream chain = open(filters, document);
  if (!chain) return "(refused " + std::to_string(number_of(error())) + ")";
  const std::string text = readable(read_rest(chain.get()));
  // A failure midway keeps the text read so far and puts the error after it.
  return chain->failed() ? text + "(error " + std::to_string(number_of(error())) + ")" : text;
}

std::string FilterTest::captured() {
  std::string text;
  for (const auto& [id, value] : captured_fields(api)) {
    text += std::to_string(id) + '=' + readable(value) + '|';
  }
  return text;
}

void FilterTest::expect_seeks_repeat_the_text(std::string_view filters, std::string_view document) {
  constexpr std::size_t compared = 600;
  const Stream chain = open(filters, document);
  ASSERT_TRUE(chain) << filters;
  std::vector<Position> places;
  std::string text;
  for (int c = 0; c != no_byte;) {
    // A position is saved before each read, including the one that meets the end, so "abc" gives
    // four places and the last must yield no text.
    ASSERT_EQ(zrftell(chain.get(), places.emplace_back(zrftsize(chain.get())).data()), 0);
    if ((c = zrfgetc(chain.get())) != no_byte) text += static_cast<char>(c);
  }
  ASSERT_GT(text.size(), 2 * filter_buffer_size) << "too short to show anything: " << filters;
  // Going from the end makes each seek a step back from where the last read stopped, or from the
  // same place at the end.
  for (std::size_t i = places.size(); i-- > 0;) {
    ASSERT_EQ(zrfseek(chain.get(), places[i].data()), 0) << filters << " at " << i;
    Bytes again(compared);
    again.resize(read_bytes(chain.get(), again));
    ASSERT_EQ(text_of(again), text.substr(i, compared)) << filters << " at " << i;
  }
}

void FilterTest::expect_damage_is_survived(std::string_view filters, const std::string& document) {
  constexpr int copies = 600;
  constexpr std::size_t most_growth = 1000;
  // The fixed seed repeats the same damage on each run. Copy 12, for example, gets 13 changes, all
  // to 0xFF, and is then cut short. The document must not be empty, as its size is a divisor.
  std::mt19937 random(1);
  for (int copy = 0; copy < copies; ++copy) {
    std::string damaged = document;
    for (int changes = 1 + copy % 16; changes > 0; --changes) {
      damaged[random() % damaged.size()] = static_cast<char>(copy % 3 == 0 ? 0xFF : random());
    }
    if (copy % 4 == 0) damaged.resize(random() % damaged.size());
    const Stream chain = open(filters, damaged);
    if (!chain) {
      ASSERT_NE(error(), Error::none) << "copy " << copy;
      continue;
    }
    // The initial 1 only enters the loop and is never added to size; the limit stops a chain whose
    // output would not end.
    for (std::size_t size = 0, more = 1; more != 0; size += more) {
      ASSERT_LT(size, most_growth * document.size()) << "copy " << copy;
      more = read_block(chain.get()).size();
    }
  }
}

std::string readable(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    // The explicit length keeps the final zero byte in the set. The index found picks the sign:
    // 0x1B is at 1 and shows as "^".
    const std::size_t special = std::string_view("\x9B\x1B\x85\0", 4).find(c);
    shown += special == text.npos ? std::string{c} : std::array{"<", "^", "¶", "∅"}[special];
  }
  return shown;
}

std::string repeated(std::string_view text, std::size_t count) {
  std::string result;
  while (count-- > 0) result += text;
  return result;
}

}  // namespace test
