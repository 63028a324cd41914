#include "engine/base/file_stream.h"

#include <unistd.h>

#include <algorithm>

#include "engine/base/text.h"

namespace orvex {

int zrfbufsiz = 16384;

namespace {

constexpr Site close_site{122};
constexpr Site fill_site{124};
constexpr Site open_site{537};
constexpr Site seek_site{539};
constexpr Site write_out_site{541};

constexpr std::size_t member_words = member_data_word + 1;

struct Mode {
  OpenFlags flags = Open::read | Open::close_on_exec;
  std::optional<std::int32_t> slot;
  std::optional<std::int32_t> member_offset;
};

Mode parse_mode(std::string_view text) {
  static constexpr struct {
    char letter;
    OpenFlags flags;
    int modifiers;
  } letters[] = {{'r', Open::read, 2},
                 {'w', Open::write | Open::truncate, 2},
                 {'a', Open::write | Open::append | Open::create, 2},
                 {'b', Open::read | Open::binary, 1},
                 {'+', Open::read | Open::write, 1}};
  const auto take_letter = [&text](char letter) {
    return !text.empty() && to_lower(text.front()) == letter && take_prefix(text, text.front());
  };

  Mode mode;
  take_letter('s');
  for (const auto& [letter, flags, modifiers] : letters) {
    if (!take_letter(letter)) continue;
    mode.flags = flags | Open::close_on_exec;
    for (int i = 0; i < modifiers; ++i) {
      if (take_prefix(text, '+')) {
        mode.flags.set(Open::read | Open::write);
      } else if (take_prefix(text, 'b')) {
        mode.flags.set(Open::binary);
      }
    }
    break;
  }
  if (take_prefix(text, '#')) mode.slot = take_decimal(text).value_or(no_slot);
  while (take_prefix(text, ' ')) continue;
  mode.member_offset = take_decimal(text);
  return mode;
}

// Indexing opens the members of a container one after another, so its file stays open in between.
struct IdleContainer {
  std::string path;
  RecordFile file;
};

// A member is a header and then its data:
//
//   "07" and 63 octal digits (an ASCII cpio header), or just "A7"
//   data size    11 octal digits
//   name         up to and including a NUL
class MemberStream final : public FileStream {
 public:
  MemberStream(ZRAPIH* context, int slot, Shape shape, std::string path)
      : FileStream(context, slot, shape), path_(std::move(path)) {}

  bool enter(Offset header_offset) {
    if (seek_to(header_offset) != 0) return false;
    const auto size = read_header();
    if (!size || at_end() || failed() || offset() + *size > largest_offset) return false;
    position[member_header_word] = static_cast<PositionWord>(header_offset);
    position[member_data_word] = static_cast<PositionWord>(offset());
    position[member_end_word] = static_cast<PositionWord>(offset() + *size);
    end_at(offset() + *size);
    return true;
  }

  int close() override {
    if (path_.empty()) return FileStream::close();
    borrow_slot();
    const int result = FileStream::close();
    api->state.get<IdleContainer>() = {path_, RecordFile(api, slot())};
    return result;
  }

 private:
  std::optional<Offset> read_header() {
    constexpr int archive_digits = 63;
    constexpr int size_digits = 11;
    const int form = zrfgetc(this);
    if ((form != '0' && form != 'A') || zrfgetc(this) != '7') return std::nullopt;
    for (int i = 0; form == '0' && i < archive_digits; ++i) {
      const int digit = zrfgetc(this);
      if (digit < '0' || digit > '7') return std::nullopt;
    }
    Offset size = 0;
    for (int i = 0; i < size_digits; ++i) size = size * 8 + (zrfgetc(this) & 7);
    while (zrfgetc(this) > 0) continue;
    return size;
  }

  std::string path_;  // Empty when the file is not worth keeping.
};

int slot_for(ZRAPIH* api, const std::string& path, const Mode& mode) {
  if (mode.slot) {
    return zrrftofd(api, *mode.slot) >= 0 ? *mode.slot : fail(api, Error::bad_argument, open_site);
  }
  if (path == "-") return mode.flags.has(Open::read) ? standard_input_slot : standard_output_slot;
  if (mode.member_offset && !mode.flags.has(Open::write)) {
    auto& idle = api->state.get<IdleContainer>();
    if (idle.file && idle.path == path) return idle.file.release();
  }
  return zrrfopen(api, path, mode.flags);
}

ZRFILE::Shape shape_for(const Mode& mode) {
  return {static_cast<std::size_t>(zrfbufsiz), mode.member_offset ? member_words : 1, false};
}

}  // namespace

const FileStream* file_stream_of(const ZRFILE& chain) {
  const ZRFILE* innermost = &chain;
  while (innermost->next) innermost = innermost->next.get();
  return dynamic_cast<const FileStream*>(innermost);
}

FileStream::FileStream(ZRAPIH* context, int slot, Shape shape)
    : ZRFILE(context, shape), slot_(slot) {
  start_buffer_at(std::max<Offset>(zrrftell(api, slot), 0));
}

// The buffer is then neither readable nor writable, so the next step of either kind comes to us.
void FileStream::start_buffer_at(Offset offset) {
  buffer_offset_ = offset;
  empty_buffer();
  write_end = buffer.data();
  flags.clear(StreamFlag::altered);
}

void FileStream::end_at(Offset end) {
  end_ = end;
  read_end = current + std::clamp<Offset>(end - offset(), 0, std::ssize(unread()));
}

int FileStream::fill() {
  // Unwritten bytes must be flushed, by a seek, before reading goes on.
  if (flags.has_any(StreamFlag::at_end | StreamFlag::failed | StreamFlag::dirty)) return no_byte;
  const Offset start = offset();
  const Offset wanted = std::min(std::ssize(buffer), end_ ? *end_ - start : largest_offset);
  if (wanted <= 0 || start == short_read_end_) return end_data();
  const int count = zrrfio(api, slot_, start, Io::read, buffer.first(wanted));
  if (count < 0) return break_down(Error::cannot_read, fill_site);
  if (count == 0) return end_data();
  // Read at an offset, a file gives less than was asked for only at its end, which another read
  // would merely confirm. A pipe gives what has come so far.
  if (count < wanted && !reads_in_sequence(api, slot_)) short_read_end_ = start + count;
  start_buffer_at(start);
  return deliver(count);
}

int FileStream::write_out() {
  if (!flags.has(StreamFlag::dirty)) return 0;
  if (failed())
    return zregerr(api) == Error::none ? fail(api, Error::cannot_write, write_out_site) : -1;
  if (zrrfio(api, slot_, buffer_offset_, Io::write, buffer.first(used())) < 0) return break_down();
  flags.clear(StreamFlag::dirty);
  start_buffer_at(offset());
  return 0;
}

int FileStream::flush(int c) {
  short_read_end_.reset();
  if (writing_refused_ || failed() || write_out() != 0) return no_byte;
  start_buffer_at(offset());
  write_end = buffer.data() + buffer.size();
  return c == no_byte ? static_cast<std::uint8_t>(c) : zrfputc(c, this);
}

int FileStream::tell(std::span<PositionWord> words) {
  position.front() = static_cast<PositionWord>(offset());
  std::ranges::copy(position, words.begin());
  return 0;
}

int FileStream::seek(std::span<const PositionWord> words) { return seek_to(words.front()); }

int FileStream::seek_to(Offset target) {
  if (target < 0 || (at_end() && target > offset()) || (end_ && target > *end_)) {
    return fail(api, Error::end_of_data, seek_site);
  }
  // Who seeks may be looking for what was written since.
  short_read_end_.reset();
  flags.clear(StreamFlag::at_end | StreamFlag::failed);
  if (write_out() != 0) return -1;
  const Offset into_buffer = target - buffer_offset_;
  const bool buffered = into_buffer >= 0 && into_buffer < read_end - buffer.data();
  if (buffered && !flags.has(StreamFlag::altered)) {
    current = buffer.data() + into_buffer;
  } else {
    start_buffer_at(target);
  }
  return 0;
}

int FileStream::close() {
  FirstFailure steps(api);
  steps.check(write_out() == 0);
  if (owns_slot_ && zrrftofd(api, slot_) > STDOUT_FILENO) {
    steps.check(zrrfcls(api, slot_) == 0 || reject(api, Error::system_call, close_site));
  }
  return steps.result();
}

ZRFILE::Shape zrfsin(std::string_view mode) { return shape_for(parse_mode(mode)); }

int zrfsop(ZRAPIH* api, const std::string& path, std::string_view text, FileStreamPointer& stream) {
  if (!api) return no_context;
  const Mode mode = parse_mode(text);
  const int slot = slot_for(api, path, mode);
  if (slot < 0) return -1;
  if (!mode.member_offset) {
    stream = std::make_unique<FileStream>(api, slot, shape_for(mode));
    return 0;
  }
  const bool keeps_file = !mode.slot && path != "-" && !mode.flags.has(Open::write);
  std::unique_ptr<MemberStream, StreamCloser> member =
      std::make_unique<MemberStream>(api, slot, shape_for(mode), keeps_file ? path : "");
  if (!member->enter(*mode.member_offset)) return fail(api, Error::wrong_kind, open_site);
  stream = std::move(member);
  return 0;
}

FileStreamPointer zrfsopn(ZRAPIH* api, const std::string& path, std::string_view mode) {
  FileStreamPointer stream;
  zrfsop(api, path, mode, stream);
  return stream;
}

FileStreamPointer zrfsdopn(ZRAPIH* api, int slot, std::size_t memory_size) {
  const std::size_t buffer_size = std::max(memory_size, zrflsize(1)) - zrflsize(0);
  return std::make_unique<FileStream>(api, slot, ZRFILE::Shape{buffer_size, 1, false});
}

FileStreamPointer zrfsfini(ZRAPIH* api, int slot) {
  return zrfsdopn(api, slot, zrflsize(zrfbufsiz));
}

bool mode_is_unsafe_for_documents(std::string_view text) {
  const Mode mode = parse_mode(text);
  return mode.slot || mode.flags.has(Open::write);
}

void zrfslc(ZRAPIH* api) { api->state.drop<IdleContainer>(); }

}  // namespace orvex
