#include "server/protocol/record_marks.h"

#include <algorithm>

#include "server/protocol/records.h"

namespace okv {
namespace {

constexpr std::uint32_t last_fragment_bit = 0x80000000;

}  // namespace

RecordMarks::Taken RecordMarks::take(platform::ByteView bytes, platform::Bytes* contents) {
  std::size_t at = 0;
  while (progress_ == CallProgress::incomplete) {
    if (mark_filled_ < mark_size) {
      const std::size_t count = std::min(mark_size - mark_filled_, bytes.size() - at);
      std::ranges::copy(bytes.subspan(at, count),
                        mark_.begin() + static_cast<std::ptrdiff_t>(mark_filled_));
      mark_filled_ += count;
      at += count;
      if (mark_filled_ < mark_size) break;
      const auto mark = platform::load_number(mark_);
      last_fragment_ = (mark & last_fragment_bit) != 0;
      fragment_left_ = mark & ~last_fragment_bit;
      claimed_ += fragment_left_;
      if (claimed_ > largest_call) {
        progress_ = CallProgress::refused;
        break;
      }
    }
    const auto fragment = bytes.subspan(at, std::min(fragment_left_, bytes.size() - at));
    if (contents) contents->insert(contents->end(), fragment.begin(), fragment.end());
    fragment_left_ -= fragment.size();
    at += fragment.size();
    if (fragment_left_ != 0) break;
    if (last_fragment_) {
      progress_ = CallProgress::whole;
    } else {
      mark_filled_ = 0;
    }
  }
  return {at, progress_};
}

}  // namespace okv
