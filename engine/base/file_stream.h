// Streams over files: the innermost layer of a document's chain, and the filter "s".
//
// A mode text is  [s] [r|w|a|b|+ and modifiers +, b] [#slot] [offset].  With an offset the stream
// covers one member of a container file, whose header starts there. The path "-" is the standard
// input or output.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/base/record_file.h"
#include "engine/base/stream.h"

namespace orvex {

/// The buffer size of streams opened by path.
extern int zrfbufsiz;
inline int zrfbfsz() { return zrfbufsiz; }

/// The first position word is the file offset. A container member has three more.
enum MemberWord : std::size_t { member_end_word = 1, member_header_word, member_data_word };

class FileStream : public ZRFILE {
 public:
  /// Takes over the slot and starts at its offset.
  FileStream(ZRAPIH* context, int slot, Shape shape);

  int close() override;
  int fill() override;
  int flush(int c) override;
  int tell(std::span<PositionWord> words) override;
  int seek(std::span<const PositionWord> words) override;

  int slot() const { return slot_; }
  /// The file offset of the next byte.
  Offset offset() const { return buffer_offset_ + static_cast<Offset>(used()); }
  int seek_to(Offset target);

  /// Makes every write fail.
  void refuse_writing() { writing_refused_ = true; }
  /// Leaves the slot open when the stream closes.
  void borrow_slot() { owns_slot_ = false; }
  /// The data ends here, whatever the file holds.
  void end_at(Offset end);

 private:
  int write_out();
  void start_buffer_at(Offset offset);

  int slot_;
  Offset buffer_offset_;
  std::optional<Offset> end_;
  /// Where a short read of a file found its end.
  std::optional<Offset> short_read_end_;
  bool writing_refused_ = false;
  bool owns_slot_ = true;
};
using FileStreamPointer = std::unique_ptr<FileStream, StreamCloser>;

/// The innermost layer of a chain, when it reads a file; null when it is some other source.
const FileStream* file_stream_of(const ZRFILE& chain);

/// Opens a stream by path; null on failure.
FileStreamPointer zrfsopn(ZRAPIH* api, const std::string& path, std::string_view mode = "r");

/// The memory that a stream with a buffer of this size takes.
constexpr std::size_t zrflsize(std::size_t buffer_size) {
  return sizeof(FileStream) + sizeof(PositionWord) + buffer_size;
}
/// A stream that takes over an open slot and uses `memory_size` bytes, as from `zrflsize`.
FileStreamPointer zrfsdopn(ZRAPIH* api, int slot, std::size_t memory_size);
/// The same with a buffer of the usual size.
FileStreamPointer zrfsfini(ZRAPIH* api, int slot);

/// The info and open operations of the filter "s". The latter gives 0, -1 or a bad-argument code.
ZRFILE::Shape zrfsin(std::string_view mode);
int zrfsop(ZRAPIH* api, const std::string& path, std::string_view mode, FileStreamPointer& stream);

/// Whether a stream opened with this mode text could write, or would use another's slot.
bool mode_is_unsafe_for_documents(std::string_view mode);

/// Closes the container file that is kept open between its members.
void zrfslc(ZRAPIH* api);

}  // namespace orvex
