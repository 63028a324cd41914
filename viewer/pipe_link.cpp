/*
 * Turns messages on standard input into documents on display, and presses of the next and previous
 * buttons into requests on standard output. The constructor connects the buttons and the display
 * before it starts the watch that calls new_file. A shutdown message or a failed read leads to
 * detach, which ends the watch.
 */
#include "viewer/pipe_link.h"

#include <poll.h>
#include <unistd.h>

#include "viewer/common/debug.h"
#include "viewer/protocol/messages.h"

namespace viewer {
namespace {

DocumentKind kind_for(const std::string& type_word) {
  if (type_word == "postscript") return DocumentKind::postscript;
  return type_word == "picture" ? DocumentKind::picture : DocumentKind::text;
}

// A GUI that has gone does not hear it, and that is all.
void request_doc(std::string_view request) { send_message(STDOUT_FILENO, request); }

}  // namespace

PipeLink::PipeLink(tessel_base_objects& window, DocumentDisplay& display)
    : window_(window), display_(display) {
  window_.tview_next_file_button.set_on_press(
      [] { request_doc(viewer_request_msg::next_document); });
  window_.tview_prev_file_button.set_on_press(
      [] { request_doc(viewer_request_msg::previous_document); });
  display_.next_is_waiting = [] {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    // A timeout of 0 makes this a mere look that doesn't wait; an error counts as nothing waiting.
    return ::poll(&input, 1, 0) > 0 && (input.revents & POLLIN) != 0;
  };
  input_.start(STDIN_FILENO, [this] { new_file(); });
  // Sent last, so that the handlers and the watch are in place when the GUI answers.
  send_message(STDOUT_FILENO, viewer_request_msg::ready);
}

void PipeLink::new_file() {
  const auto record = receive_message(STDIN_FILENO);
  if (!record) return detach();
  const auto message = doc_change_msg::decode(*record);
  dbgprintf("File: %s (%s)\n", message.path.c_str(), message.type.c_str());
  if (message.is_shutdown()) return detach();
  display_.view_file({message.path, kind_for(message.type), message.title, message.collection,
                      message.has_next, message.has_previous});
  window_.base.show();
}

// The window stays, with its document.
void PipeLink::detach() {
  // A pipe closed at the other end keeps waking its reader, so the watch has to go.
  input_.cancel();
  window_.tview_group3.set_active(false);
}

}  // namespace viewer
