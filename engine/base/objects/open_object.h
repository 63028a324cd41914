// An open object of a multi-object file: the bytes of its chain of segments, by offset.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "engine/base/objects/block_file.h"

namespace orvex {

class OpenObject {
 public:
  /// Opening for writing excludes every later opener. Writing alone, without appending, empties it.
  static std::unique_ptr<OpenObject> open(BlockFile& file, int number, OpenFlags mode);
  OpenObject(BlockFile& file, int number, OpenFlags mode, const BlockFile::Entry& entry);

  /// Makes the size and link of a written object last.
  bool close();

  int number() const { return number_; }
  OpenFlags mode() const { return mode_; }
  std::size_t size() const { return entry_.size; }
  std::size_t record_size() const { return entry_.record_size; }
  void set_link(std::uint16_t link) { entry_.link = link; }

  /// Reads at the cursor and moves it; the bytes read.
  std::optional<std::size_t> read(ByteSpan into);
  /// Overwrites at the cursor and appends what goes past the end; whole records only.
  bool write(ByteView data);
  /// The next append starts a segment in another block.
  void end_segment() { last_segment_grows_ = false; }

  /// The cursor as a segment's block in the high 16 bits and an offset into its data in the low.
  std::uint32_t place() const;
  bool go_to(std::uint32_t place);
  bool segment_is_full() const;

  std::size_t cursor = 0;

 private:
  using BlockNumber = BlockFile::BlockNumber;
  using DataBlock = BlockFile::DataBlock;

  struct Extent {
    BlockNumber block;
    std::size_t start;
    std::size_t size;
  };

  bool read_chain();
  bool remove_segments();
  const Extent& extent_at_cursor() const;
  std::optional<DataBlock> block_of(const Extent& extent);
  std::size_t whole_records(std::size_t bytes) const;
  bool overwrite(ByteView& data);
  bool grow_last_segment(ByteView& data);
  bool add_segment(ByteView& data);
  std::optional<std::pair<std::size_t, DataBlock>> block_with_room();

  BlockFile& file_;
  int number_;
  OpenFlags mode_;
  BlockFile::Entry entry_;
  std::vector<Extent> extents_;
  bool last_segment_grows_ = true;
  std::size_t first_untried_block_ = 1;
};

}  // namespace orvex
