#include "engine/search/evaluation/read_ahead.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>

namespace orvex {

class ReadAhead::Ring {
 public:
  /// Takes the descriptor, which it closes.
  Ring(int descriptor, Offset offset, Offset length, std::size_t piece_size);
  Ring(const Ring&) = delete;
  Ring& operator=(const Ring&) = delete;
  ~Ring() { ::close(descriptor_); }

  /// Reads each piece that the reader has not claimed, as far ahead as the ring allows, and stops
  /// at the first that it cannot read whole, or when told to. Runs beside the reader, off the
  /// processor where it was made.
  void read_all(int beside);
  void stop();

  std::size_t pieces() const { return pieces_; }
  Piece take(std::size_t number);
  void release_before(std::size_t number);

  static constexpr std::size_t depth = 4;

 private:
  /// A slot's state: the number of the piece that it holds, plus one, with `failed` where it could
  /// not be read; 0 while none.
  using State = std::uint32_t;
  static constexpr State failed = State{1} << 31;

  /// Claims the piece when nobody has.
  bool claim(State number);
  std::uint8_t* slot_of(std::size_t number);
  std::size_t size_of(std::size_t number) const;
  bool read_whole(std::size_t number);

  int descriptor_;
  Offset offset_;
  Offset length_;
  std::size_t piece_size_;
  State pieces_;
  std::size_t stride_;
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::array<std::atomic<State>, depth> held_{};
  /// The first piece that nobody has claimed, and the first that the reader still needs.
  std::atomic<State> claimed_{0};
  std::atomic<State> released_{0};
  std::atomic<bool> stopping_{false};
};

namespace {

// A new thread may begin on the processor of the one that made it, and take turns with it there
// until the system moves one of them. It is kept off that processor, where it has another.
void move_off(int processor) {
  cpu_set_t processors;
  if (processor < 0 || ::sched_getaffinity(0, sizeof processors, &processors) != 0) return;
  if (!CPU_ISSET(processor, &processors) || CPU_COUNT(&processors) < 2) return;
  CPU_CLR(processor, &processors);
  ::sched_setaffinity(0, sizeof processors, &processors);
}

void relax() {
#if defined(__x86_64__)
  __builtin_ia32_pause();
#endif
}

// Signals are the process's business, not the reading thread's: it starts with all of them held
// back, so that each goes to the thread that expects it.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before_);
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_;
};

// Each waits for the other by looking on for many times as long as a piece takes to read, as
// sleeping and being woken again costs more. About 0.1 ms.
constexpr int looks = 4096;

// The thread then sleeps until the reader makes room.
template <typename Value, typename Done>
Value wait_for(std::atomic<Value>& state, Done done) {
  Value now = state;
  for (int look = 0; !done(now); now = state) {
    if (++look < looks) {
      relax();
    } else {
      state.wait(now);
    }
  }
  return now;
}

}  // namespace

std::unique_ptr<ReadAhead> ReadAhead::start(int descriptor, Offset offset, Offset length,
                                            std::size_t piece_size) {
  // Above the standard descriptors, which may be closed and would then be taken.
  constexpr int lowest_own = 3;
  const int own = ::fcntl(descriptor, F_DUPFD_CLOEXEC, lowest_own);
  if (own < 0) return nullptr;
  auto ring = std::make_shared<Ring>(own, offset, length, piece_size);
  try {
    const SignalsHeld held;
    // The thread holds the ring as long as it runs, and nobody waits for it to end.
    std::thread([ring, beside = ::sched_getcpu()] { ring->read_all(beside); }).detach();
  } catch (const std::system_error&) {
    return nullptr;
  }
  return std::make_unique<ReadAhead>(std::move(ring));
}

std::size_t ReadAhead::room_for(std::size_t piece_size) {
  return Ring::depth * (front_room + piece_size + back_room);
}

ReadAhead::~ReadAhead() { ring_->stop(); }

std::size_t ReadAhead::pieces() const { return ring_->pieces(); }

ReadAhead::Piece ReadAhead::take(std::size_t number) { return ring_->take(number); }

void ReadAhead::release_before(std::size_t number) { ring_->release_before(number); }

ReadAhead::Ring::Ring(int descriptor, Offset offset, Offset length, std::size_t piece_size)
    : descriptor_(descriptor),
      offset_(offset),
      length_(length),
      piece_size_(piece_size),
      pieces_(static_cast<State>((static_cast<std::size_t>(length) + piece_size - 1) / piece_size)),
      stride_(front_room + piece_size + back_room),
      bytes_(std::make_unique_for_overwrite<std::uint8_t[]>(room_for(piece_size))) {}

void ReadAhead::Ring::stop() {
  stopping_ = true;
  released_ = pieces_;
  released_.notify_one();
}

ReadAhead::Piece ReadAhead::Ring::take(std::size_t number) {
  const auto wanted = static_cast<State>(number);
  Piece piece{{slot_of(number), size_of(number)}, Taken::to_read};
  if (claim(wanted)) return piece;
  // The thread has it.
  const std::atomic<State>& held = held_[number % depth];
  for (int look = 0; look < looks; ++look) {
    if (const State now = held; (now & ~failed) == wanted + 1) {
      piece.taken = (now & failed) == 0 ? Taken::read : Taken::to_read;
      return piece;
    }
    relax();
  }
  piece.taken = Taken::late;
  return piece;
}

void ReadAhead::Ring::release_before(std::size_t number) {
  released_ = static_cast<State>(number);
  released_.notify_one();
}

void ReadAhead::Ring::read_all(int beside) {
  move_off(beside);
  for (State number; (number = claimed_) < pieces_;) {
    wait_for(released_, [number](State free) { return number < free + depth; });
    if (stopping_) return;
    if (!claim(number)) continue;
    const bool whole = read_whole(number);
    std::atomic<State>& held = held_[number % depth];
    held = (number + 1) | (whole ? 0 : failed);
    held.notify_one();
    if (!whole) return;
  }
}

bool ReadAhead::Ring::claim(State number) {
  State expected = number;
  return claimed_.compare_exchange_strong(expected, number + 1);
}

std::uint8_t* ReadAhead::Ring::slot_of(std::size_t number) {
  return bytes_.get() + number % depth * stride_ + front_room;
}

std::size_t ReadAhead::Ring::size_of(std::size_t number) const {
  const Offset begin = static_cast<Offset>(number * piece_size_);
  return static_cast<std::size_t>(std::min<Offset>(length_ - begin, piece_size_));
}

bool ReadAhead::Ring::read_whole(std::size_t number) {
  ByteSpan rest(slot_of(number), size_of(number));
  Offset at = offset_ + static_cast<Offset>(number * piece_size_);
  while (!rest.empty()) {
    const ssize_t count = ::pread(descriptor_, rest.data(), rest.size(), at);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    rest = rest.subspan(static_cast<std::size_t>(count));
    at += count;
  }
  return true;
}

}  // namespace orvex
