#include "uilib/double_click.h"

#include <utility>

namespace uilib {
namespace {

constexpr int usual_tenths = 4;
constexpr toolkit::EventTime tenth_of_a_second(100);

}  // namespace

// Both spellings are in use, and a resource matches by name or by class.
DoubleClick::DoubleClick(const toolkit::Defaults& defaults)
    : allowed_tenths_(defaults.integer("Brevant.MultiClickTimeout", usual_tenths,
                                       "brevant.multiclicktimeout")) {}

bool DoubleClick::completes(int row, toolkit::EventTime time) {
  const auto before = std::exchange(last_, Click{row, time});
  return before && before->row == row && time >= before->time &&
         (time - before->time) / tenth_of_a_second <= allowed_tenths_;
}

}  // namespace uilib
