// What the search GUI and the viewer say to each other over their two pipes.
//
// Nothing marks the end of a message: each is one write and one read, so both pipes must keep write
// boundaries (see `make_message_pipe`).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace viewer {

/// From the GUI: show this document.
///
///   path ESC collection ESC title ESC type word ESC has-next ESC has-previous
///
/// The two numbers are decimal. The whole is at most 1023 bytes, the path 255, the collection and
/// the type word 39 each.
struct doc_change_msg {
  std::string path;
  std::string collection;
  std::string title;
  std::string type;  ///< "ascii", "description", "postscript" or "picture".
  int has_next = 0;  ///< 0 greys the button; a negative value in either hides both.
  int has_previous = 0;

  /// Tells the viewer to stop listening and to live on by itself.
  static doc_change_msg shutdown();
  bool is_shutdown() const;

  /// Cuts the fields to their bounds, and the title so that the fields after it survive.
  std::string encode() const;
  /// Fields that are missing stay empty or 0.
  static doc_change_msg decode(std::string_view record);

  bool operator==(const doc_change_msg&) const = default;
};

/// From the viewer. Its diagnostics travel on the same pipe.
namespace viewer_request_msg {
inline constexpr std::string_view ready = "STARTUP: tessel ready";
inline constexpr std::string_view next_document = "NEXT DOC";
inline constexpr std::string_view previous_document = "PREVIOUS DOC";
/// Begins the complaint that comes in the viewer's place when it cannot be started.
inline constexpr std::string_view bad_start_prefix = "BADSTART: ";
}  // namespace viewer_request_msg

/// A pipe that delivers each write as a message of its own.
std::optional<platform::Pipe> make_message_pipe();

bool send_message(int fd, std::string_view message);

/// The first waiting message; nothing once the other side has gone.
std::optional<std::string> receive_message(int fd);

}  // namespace viewer
