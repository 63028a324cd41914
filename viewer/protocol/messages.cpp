#include "viewer/protocol/messages.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>

namespace viewer {
namespace {

constexpr char separator = '\x1b';
constexpr std::string_view shutdown_path = "<<shutdown>>";

constexpr std::size_t record_limit = 1023;
constexpr std::size_t path_limit = 255;
constexpr std::size_t word_limit = 39;

std::string as_field(std::string_view text, std::size_t limit) {
  std::string field(text.substr(0, limit));
  std::ranges::replace(field, separator, ' ');
  return field + separator;
}

std::string_view take_field(std::string_view& record) {
  const auto field = record.substr(0, record.find(separator));
  record.remove_prefix(std::min(field.size() + 1, record.size()));
  return field;
}

int take_number(std::string_view& record) {
  const auto field = take_field(record);
  int number = 0;
  std::from_chars(field.data(), field.data() + field.size(), number);
  return number;
}

}  // namespace

doc_change_msg doc_change_msg::shutdown() {
  return {std::string(shutdown_path), "x", "x", "x", 1, 1};
}

bool doc_change_msg::is_shutdown() const { return path.empty() || path == shutdown_path; }

std::string doc_change_msg::encode() const {
  const auto head = as_field(path, path_limit) + as_field(collection, word_limit);
  const auto tail = as_field(type, word_limit) + std::to_string(has_next) + separator +
                    std::to_string(has_previous);
  return head + as_field(title, record_limit - head.size() - tail.size() - 1) + tail;
}

doc_change_msg doc_change_msg::decode(std::string_view record) {
  record = record.substr(0, std::min(record_limit, record.find('\0')));
  doc_change_msg message;
  message.path = take_field(record).substr(0, path_limit);
  message.collection = take_field(record).substr(0, word_limit);
  message.title = take_field(record);
  message.type = take_field(record).substr(0, word_limit);
  message.has_next = take_number(record);
  message.has_previous = take_number(record);
  return message;
}

std::optional<platform::Pipe> make_message_pipe() { return platform::make_pipe(O_DIRECT); }

bool send_message(int fd, std::string_view message) { return platform::write_fully(fd, message); }

std::optional<std::string> receive_message(int fd) {
  // A shorter read would drop the rest of the message.
  std::string message(PIPE_BUF, '\0');
  ssize_t count = 0;
  do {
    count = ::read(fd, message.data(), message.size());
  } while (count < 0 && errno == EINTR);
  if (count <= 0) return std::nullopt;
  message.resize(count);
  return message;
}

}  // namespace viewer
