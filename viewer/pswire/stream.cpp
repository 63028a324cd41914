#include "viewer/pswire/stream.h"

#include <sys/socket.h>

#include <array>
#include <cerrno>

namespace pswire {
namespace {

// Less output than this waits for more, or for a read.
constexpr std::size_t psio_bufsiz = 1024;
constexpr std::size_t read_size = 4096;

bool is_passing_failure() { return errno == EINTR || errno == EAGAIN; }

}  // namespace

psio_stream::psio_stream(platform::Descriptor socket, std::chrono::seconds time_limit)
    : socket_(std::move(socket)) {
  set_time_limit(time_limit);
}

psio_stream::~psio_stream() {
  if (socket_) psio_flush(Wait::no);
}

void psio_stream::set_time_limit(std::chrono::seconds limit) {
  deadline_ = platform::Deadline::clock::now() + limit;
}

void psio_stream::put(platform::ByteView bytes) {
  if (state_ != State::open) return;
  platform::ByteWriter(output_).bytes(bytes);
  if (output_.size() > psio_bufsiz) psio_flush(Wait::no);
  if (output_.size() > buffer_limit) state_ = State::failed;
}

bool psio_stream::psio_flush(Wait wait) {
  while (state_ == State::open && !output_.empty()) {
    const auto count =
        ::send(socket_.get(), output_.data(), output_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (count >= 0) {
      output_.erase(output_.begin(), output_.begin() + count);
    } else if (!is_passing_failure()) {
      // A server that hangs up has often said why.
      while (receive()) continue;
      state_ = State::failed;
    } else if (wait == Wait::no) {
      break;
    } else if ((await(POLLIN | POLLOUT) & POLLIN) != 0) {
      // The server may be waiting to be heard before it reads on.
      receive();
    }
  }
  return output_.empty();
}

bool psio_stream::psio_filbuf(Wait wait) {
  const auto known = unread().size();
  psio_flush(wait);
  if (wait == Wait::no) receive();
  while (wait == Wait::yes && state_ == State::open && unread().size() == known) {
    if (await(POLLIN) != 0) receive();
  }
  return unread().size() > known;
}

void psio_stream::put_back(platform::ByteView bytes) {
  input_.insert(input_.begin() + static_cast<std::ptrdiff_t>(read_position_), bytes.begin(),
                bytes.end());
}

short psio_stream::await(int events) {
  const short ready = platform::wait_until(socket_.get(), events, deadline_);
  if (ready == 0) state_ = State::timed_out;
  return ready;
}

bool psio_stream::receive() {
  if (unread().size() >= buffer_limit) state_ = State::failed;
  if (state_ != State::open) return false;
  std::array<std::uint8_t, read_size> chunk;
  const auto count = ::recv(socket_.get(), chunk.data(), chunk.size(), MSG_DONTWAIT);
  if (count == 0) state_ = State::ended;
  if (count < 0 && !is_passing_failure()) state_ = State::failed;
  if (count <= 0) return false;
  input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(read_position_));
  read_position_ = 0;
  input_.insert(input_.end(), chunk.begin(), chunk.begin() + count);
  return true;
}

}  // namespace pswire
