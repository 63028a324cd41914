// The one transfer that runs at a time: a hunk for each turn of the loop, so the windows stay live.
#pragma once

#include <functional>
#include <optional>

#include "gui/context.h"
#include "gui/core/download.h"
#include "gui/windows/popups.h"
#include "platform/toolkit/notifier.h"

namespace gui {

class Transfer {
 public:
  /// The lines with which the notices about a failed request begin.
  struct Complaints {
    std::vector<std::string> call_failed;
    std::vector<std::string> refused;
    std::string not_found;
  };
  using Completion = std::function<void(const std::string& path)>;

  explicit Transfer(Context& context);

  /// Like the base frame, this one takes no input during a transfer.
  void hold_also(toolkit::Frame& frame) { held_frames_.emplace_back(&frame); }

  /// Ends a running transfer and asks for a document. The user has been told of a failure.
  std::optional<okv::okv_doc_return> request(const std::string& collection, const std::string& name,
                                             Complaints complaints);
  /// Fetches the first hunk of the document just requested at once, and the others one a turn.
  /// Without a completion, a notice names the new file. Gives 0 while hunks are to come, 1 when the
  /// document is complete, -1 after a failure, which the user has been told of.
  int receive(const okv::okv_doc_return& document, Destination destination,
              const std::string& type_word, Completion completion = nullptr);
  /// Ends a running transfer for the sake of another document.
  void make_way();

 private:
  void end();
  int retrieve_doc_hunk();
  void get_next_hunk();
  void abort_doc_transfer();
  void set_busy(bool busy);

  Context& context_;
  TransferWindow window_;
  std::vector<toolkit::Weak<toolkit::Frame>> held_frames_;
  std::optional<Download> download_;
  Completion completion_;
  std::string type_word_;
  toolkit::Timer next_turn_;
};

}  // namespace gui
