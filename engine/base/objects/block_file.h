// A multi-object file as blocks: its directory, its data blocks and the map of their free room.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "engine/base/objects/block_format.h"
#include "engine/base/record_file.h"

namespace orvex {

class BlockFile {
 public:
  using BlockNumber = ZRMFFILE::BlockNumber;
  using DataBlock = ZRMFFILE::DataBlock;
  using Entry = ZRMFFILE::DirectoryEntry;

  /// A scratch file is seen by nobody else and dies with its closing, so its blocks are written
  /// only when they take too much memory.
  enum class Use { lasting, scratch };

  BlockFile(RecordFile file, OpenFlags flags, Use use);
  BlockFile(const BlockFile&) = delete;
  BlockFile& operator=(const BlockFile&) = delete;
  ~BlockFile();

  /// Writes the first block of a new file; reads and checks all of an old one.
  bool create();
  bool survey();
  bool close() { return file_.close(); }

  /// Holds the file lock of a shared file for one operation, and sees what others did before it.
  class Turn {
   public:
    explicit Turn(BlockFile& file);
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    ~Turn();
    explicit operator bool() const { return granted_; }

   private:
    BlockFile& file_;
    bool granted_ = true;
  };

  ZRAPIH* api() const { return file_.api(); }
  ByteOrder order() const { return order_; }
  OpenFlags flags() const { return flags_; }
  std::size_t block_count() const { return free_room_.size(); }

  int entry_count() const;
  std::optional<Entry> entry(int object);
  bool put_entry(int object, const Entry& entry);
  /// Makes the next read of an entry and its rewriting one step to other processes.
  bool lock_entry(int object);
  void unlock_entry(int object);
  bool add_index_block();

  std::optional<DataBlock> data_block(BlockNumber number);
  /// The number `block_count()` adds a block.
  bool put_data_block(std::size_t number, const DataBlock& block);
  /// As last seen. Index blocks have none.
  std::size_t free_room(BlockNumber number) const { return free_room_[number]; }

  bool report_damage();

 private:
  using Block = ZRMFFILE::Block;

  bool is_shared() const { return flags_.has(Open::lock_reads); }
  bool read_directory_chain();
  Offset entry_offset(int object) const;
  bool load(BlockNumber number, Block& block);
  bool store(Offset offset, ByteView bytes);
  bool write_held_blocks();
  void forget_last_read();

  RecordFile file_;
  OpenFlags flags_;
  Use use_;
  ByteOrder order_;
  int turns_ = 0;
  std::vector<BlockNumber> index_blocks_;
  std::vector<std::uint16_t> free_room_;
  std::map<BlockNumber, Block> held_;
  BlockNumber last_read_ = 0;
  int last_read_buffer_ = no_slot;
};

}  // namespace orvex
