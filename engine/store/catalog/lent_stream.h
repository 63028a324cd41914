// A stream that a cursor has handed to its caller. Either may be closed first.
#pragma once

#include <functional>

#include "engine/base/stream.h"

namespace orvex {

class LentStream : public ZRFILE {
 public:
  using ZRFILE::ZRFILE;

  /// The lender's pointer names this stream until it is closed.
  void lend(LentStream*& lenders_pointer) {
    lenders_pointer = this;
    lenders_pointer_ = &lenders_pointer;
  }

  /// Only the first close does anything.
  int close() final {
    if (!flags.has(StreamFlag::open)) return 0;
    if (lenders_pointer_) *std::exchange(lenders_pointer_, nullptr) = nullptr;
    const int result = release();
    flags.clear(StreamFlag::open);
    end_data();
    return after_close ? after_close(result) : result;
  }

  /// Work that the open stream would be in the way of. It takes the result of the close, and gives
  /// the one to report.
  std::function<int(int)> after_close;

 protected:
  virtual int release() = 0;

 private:
  LentStream** lenders_pointer_ = nullptr;
};

}  // namespace orvex
