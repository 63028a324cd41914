// A .Z stream:
//
//   0x1F 0x9D
//   flags       bits 0-4: the widest code, at most 16; bit 7: block mode
//   codes       packed from the least significant bit
//
// Codes 0 to 255 are bytes, and in block mode 256 clears the table. Every code after the first adds
// an entry: the previous code's bytes and this one's first. Codes start 9 bits wide and grow with
// the table. They go in groups of eight; a change of width skips the rest of its group.
#include "gui/core/z_codec.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <unordered_map>
#include <vector>

#include "platform/files.h"

namespace gui {
namespace {

using Code = std::uint32_t;

constexpr std::string_view magic_header = "\x1F\x9D";
// The flags 0x90 are block mode (0x80) plus a widest code of 16. The length of this text also
// serves as the length of every header.
constexpr std::string_view usual_header = "\x1F\x9D\x90";
constexpr unsigned width_bits = 0x1F;
constexpr unsigned block_mode_bit = 0x80;

constexpr unsigned narrowest = 9;
constexpr unsigned widest = 16;
constexpr unsigned codes_per_group = 8;
constexpr unsigned byte_width = 8;
constexpr Code byte_codes = 256;
constexpr Code clear_code = 256;

// Where the next code lies and how wide it is. Reader and writer must agree on every step.
class CodePlace {
 public:
  // The limit comes from the stream's flags when reading and is 16 when writing.
  explicit CodePlace(unsigned max_width) : max_width_(max_width) {}

  std::size_t bit() const { return bit_; }
  unsigned width() const { return width_; }

  void advance() {
    bit_ += width_;
    in_group_ = (in_group_ + 1) % codes_per_group;
  }
  void make_room_for(Code next_free) {
    // A stream limited to 9 bits goes on to 10 all the same; `compress` has always written it so.
    const bool may_grow = width_ < max_width_ || width_ == narrowest;
    // The shift is nonzero once the next free code no longer fits: at 512 a width of 9 gives way
    // to 10.
    if (may_grow && next_free >> width_ != 0) change_width(width_ + 1);
  }
  void start_over() { change_width(narrowest); }

 private:
  void change_width(unsigned width) {
    while (in_group_ != 0) advance();
    width_ = width;
  }

  const unsigned max_width_;
  std::size_t bit_ = 0;
  unsigned width_ = narrowest;
  unsigned in_group_ = 0;
};

// Rebuilds the writer's table while reading and hands the text on in blocks. A code is an index
// into `table_`, and each longer entry points to the one it extends.
class Decoder {
 public:
  /// Takes the output block by block; false stops the decoding.
  using Sink = std::function<bool(std::string_view)>;

  static bool decode(std::string_view packed, const Sink& sink) {
    if (packed.size() < usual_header.size() || !packed.starts_with(magic_header)) return false;
    // Without the cast a flag byte of 0x80 or more could turn negative and set higher bits.
    const unsigned flags = static_cast<unsigned char>(packed[magic_header.size()]);
    // Wider codes would not fit the 16 bits of an entry's prefix.
    if ((flags & width_bits) > widest) return false;
    return Decoder(platform::bytes_of(packed.substr(usual_header.size())), flags).run(sink);
  }

 private:
  static constexpr std::size_t block_size = 1 << 16;

  // `first` spares a walk down the chain when a new entry needs it. Each entry is at most one
  // longer than an earlier one, and a table of 65536 codes cannot make a length that overflows 16
  // bits.
  struct Entry {
    std::uint16_t prefix = 0;
    std::uint16_t length = 1;
    char last = 0;
    char first = 0;
  };

  Decoder(platform::ByteView codes, unsigned flags)
      : codes_(codes),
        place_(flags & width_bits),
        block_mode_((flags & block_mode_bit) != 0),
        capacity_(std::size_t{1} << (flags & width_bits)) {
    for (Code byte = 0; byte < byte_codes; ++byte) {
      table_.push_back({.last = static_cast<char>(byte), .first = static_cast<char>(byte)});
    }
    clear();
  }

  bool run(const Sink& sink) {
    auto code = getcode();
    // The first code has nothing before it to build on, so it must be a plain byte.
    if (!code || *code >= byte_codes) return false;
    for (; code; code = getcode()) {
      if (block_mode_ && *code == clear_code) {
        clear();
      } else if (!expand(*code)) {
        return false;
      }
      // An entry is appended whole, so a block may be somewhat larger than 65536. The last block
      // can be of any size, even empty.
      if (block_.size() < block_size) continue;
      if (!sink(block_)) return false;
      block_.clear();
    }
    return sink(block_);
  }

  std::optional<Code> getcode() {
    // The width must be settled before the bits are taken, from the table as it stands after the
    // previous code.
    place_.make_room_for(table_.size());
    const std::size_t end = place_.bit() + place_.width();
    // Too few bits for another code is the normal end, and the padding of the last byte is dropped
    // here.
    if (end > codes_.size() * byte_width) return std::nullopt;
    const std::size_t first_byte = place_.bit() / byte_width;
    // A code can touch two or three bytes. At bit 9 with a width of 9, `end` is 18, so bytes 1 and
    // 2 are loaded, shifted right by 1 and masked to 9 bits.
    const auto bytes = codes_.subspan(first_byte, (end - 1) / byte_width + 1 - first_byte);
    const auto bits = platform::load_number(bytes, platform::ByteOrder::little);
    const Code code = (bits >> place_.bit() % byte_width) & ((1U << place_.width()) - 1);
    place_.advance();
    return code;
  }

  void clear() {
    // In block mode a filler keeps index 256, so the first new entry is 257; otherwise it is 256.
    // The filler is never expanded, because run() catches that code first.
    table_.resize(block_mode_ ? clear_code + 1 : byte_codes);
    place_.start_over();
    // The first code after a clear adds no entry, just like the first of the stream.
    previous_.reset();
  }

  bool expand(Code code) {
    // Nothing is added once the table is full, but codes already in it stay valid. After 97 ('a')
    // in block mode the table has 257 entries, so a code of 257 names the entry now being made:
    // 'a' plus its own first byte, "aa".
    if (previous_ && table_.size() < capacity_ && code <= table_.size()) {
      // The code may name the very entry that it completes.
      const Entry stem = table_[*previous_];
      table_.push_back({.prefix = static_cast<std::uint16_t>(*previous_),
                        .length = static_cast<std::uint16_t>(stem.length + 1),
                        .last = code == table_.size() ? stem.first : table_[code].first,
                        .first = stem.first});
    }
    // Only a damaged stream names a code beyond the table.
    if (code >= table_.size()) return false;
    // Kept now, because the loop below uses up `code` as it walks the chain.
    previous_ = code;
    const std::size_t start = block_.size();
    block_.resize(start + table_[code].length);
    // The chain runs from the last byte to the first, so the space is made at once and filled from
    // its end. The stored length makes the walk stop exactly at `start`.
    for (std::size_t at = block_.size(); at > start; code = table_[code].prefix) {
      block_[--at] = table_[code].last;
    }
    return true;
  }

  const platform::ByteView codes_;
  CodePlace place_;
  const bool block_mode_;
  const std::size_t capacity_;
  std::vector<Entry> table_;
  std::optional<Code> previous_;
  std::string block_;
};

// Finds the longest known run of bytes, writes its code and enters that run plus the next byte as
// a new code. An object serves for one text, since encode() moves the result out.
class Encoder {
 public:
  std::string encode(std::string_view plain) && {
    if (plain.empty()) return packed_;
    Code prefix = static_cast<unsigned char>(plain.front());
    // `read` counts the bytes taken, including the current one, which is what cl_block() needs for
    // its ratio.
    for (std::size_t read = 2; read <= plain.size(); ++read) {
      const Code byte = static_cast<unsigned char>(plain[read - 1]);
      // The prefix has at most 16 bits, so each pair of prefix and byte makes a different key of
      // 24 bits. For "aaa" the first pair is unknown: 97 is written and the pair becomes 257. The
      // next pair is known, and 257 is written at the end.
      const Code pair = prefix << byte_width | byte;
      if (const auto known = table_.find(pair); known != table_.end()) {
        prefix = known->second;
        continue;
      }
      output(prefix);
      prefix = byte;
      // Codes stop at 65535. From then on the table is only used, and every 10000 bytes its worth
      // is looked at again.
      if (next_free() < 1U << widest) {
        table_.emplace(pair, next_free());
      } else if (read >= next_check_) {
        cl_block(read);
      }
    }
    // The loop always leaves one run that has not been written.
    output(prefix);
    return std::move(packed_);
  }

 private:
  static constexpr std::size_t check_interval = 10000;

  // Entries are only added one by one or cleared together, so the size gives the next number, from
  // 257 up.
  Code next_free() const { return clear_code + 1 + table_.size(); }

  void output(Code code) {
    std::size_t at = usual_header.size() + place_.bit() / byte_width;
    // At most 16 bits shifted by 7, which fits in 32.
    Code bits = code << place_.bit() % byte_width;
    place_.advance();
    // New bytes start as zero, which the |= below relies on. The first byte may already hold the
    // end of the previous code, and those bits must stay.
    packed_.resize(usual_header.size() + (place_.bit() + byte_width - 1) / byte_width);
    for (; at < packed_.size(); ++at, bits >>= byte_width) packed_[at] |= static_cast<char>(bits);
    // Comes before encode() enters the pair for this code. The decoder learns that entry only from
    // the following code, so both choose the next width from the same count.
    place_.make_room_for(next_free());
  }

  /// Clears a full table once it has stopped paying.
  void cl_block(std::size_t bytes_read) {
    next_check_ = bytes_read + check_interval;
    const std::size_t ratio = compression_ratio(bytes_read, packed_.size());
    // While the overall ratio still rises, the table is kept.
    if (ratio > best_ratio_) {
      best_ratio_ = ratio;
      return;
    }
    // The new table is not measured against the best ratio of the old one.
    best_ratio_ = 0;
    table_.clear();
    // The clear code must go out at the current width. Only after it do both sides return to 9
    // bits.
    output(clear_code);
    place_.start_over();
  }

  std::string packed_{usual_header};
  CodePlace place_{widest};
  std::unordered_map<Code, Code> table_;
  std::size_t next_check_ = check_interval;
  std::size_t best_ratio_ = 0;
};

}  // namespace

std::optional<std::string> uncompress_mem(std::string_view packed) {
  std::string plain;
  const auto keep = [&plain](std::string_view block) {
    plain += block;
    return true;
  };
  if (!Decoder::decode(packed, keep)) return std::nullopt;
  return plain;
}

std::string compress_mem(std::string_view plain) { return Encoder().encode(plain); }

std::size_t compression_ratio(std::size_t bytes_in, std::size_t bytes_out) {
  // Below this the input can be multiplied by 256 and stay under 2^31; above it the output is
  // divided instead. The result is in 256ths: 10000 bytes packed into 4000 give 640, or 2.5 times.
  constexpr std::size_t divided_first = std::size_t{1} << 23;
  // Exported, so it may be asked of any counts.
  if (bytes_in < divided_first)
    return (bytes_in << byte_width) / std::max<std::size_t>(bytes_out, 1);
  // An output below 256 bytes shifts down to 0, hence the floor of one.
  return bytes_in / std::max<std::size_t>(bytes_out >> byte_width, 1);
}

std::optional<std::string> FiletoMem(const std::string& path) {
  // A file that cannot be read becomes empty text, which fails the header check and so gives
  // nothing.
  return uncompress_mem(platform::read_file(path).value_or(""));
}

std::optional<std::string> compressFiletoMem(const std::string& path) {
  const auto plain = platform::read_file(path);
  if (!plain) return std::nullopt;
  return compress_mem(*plain);
}

bool uncompress_file(const std::string& input, const std::string& output) {
  // The input is fully in memory before the output is created, so a missing input leaves the
  // output untouched.
  const auto packed = platform::read_file(input);
  if (!packed) return false;
  auto file = platform::create_afresh(output);
  const auto write = [&file](std::string_view block) {
    return platform::write_fully(file.get(), block);
  };
  // The order matters: `write` uses the file, so it must be open first, and a failing close()
  // makes the whole call fail. After a failure a partly written output can remain.
  return file && Decoder::decode(*packed, write) && file.close();
}

bool compress_file(const std::string& input, const std::string& output) {
  const auto packed = compressFiletoMem(input);
  if (!packed) return false;
  auto file = platform::create_afresh(output);
  return file && platform::write_fully(file.get(), *packed) && file.close();
}

bool is_compressed_doc(const std::string& path) {
  // Starts as zeros, so a file shorter than the header cannot match. Only the usual flags count
  // here, though the decoder also reads others.
  std::array<std::uint8_t, usual_header.size()> start{};
  platform::read_fully(platform::open_file(path, O_RDONLY).get(), start);
  return platform::text_of(start) == usual_header;
}

bool decompress_doc(const std::string& path) {
  // The draft lies beside the document, so the rename stays within one file system and replaces it
  // in a single step. Until then the packed document is untouched, and on failure only the draft
  // is removed.
  const std::string draft = path + ".new";
  if (uncompress_file(path, draft) && std::rename(draft.c_str(), path.c_str()) == 0) return true;
  ::unlink(draft.c_str());
  return false;
}

}  // namespace gui
