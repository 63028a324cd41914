// A Word for Windows 1.x or 2.0 document. Numbers are little-endian.
//
// The file begins with an information block that locates everything else. The text has one byte
// for each character. Two bin tables, for characters and for paragraphs, lead to 512-byte pages:
//
//   bin table   n + 1 text offsets (4 each) | n page numbers (2 each)
//   page        n + 1 offsets of runs (4 each) | n places of their exceptions, in words (0: none) |
//               the exceptions, each after its length | n, in the last byte
//
// The tables lie behind the text, and the chain below may be slow to seek or unable to, so the file
// is held in memory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/index/filters/word/styles.h"

namespace orvex::word {

class Document {
 public:
  /// The places in the table of associated strings.
  enum class Summary { title = 2, subject, keywords, comments, author, saved_by };

  Document(std::string file, Version version) : file_(std::move(file)), version_(version) {}
  Document(const Document&) = delete;

  /// Comes before any other call. `unsupported` or `cannot_read` for a file that cannot be used.
  Error read_structure();

  /// The main text lies between these offsets of the file.
  std::size_t text_start() const { return text_start_; }
  std::size_t text_end() const { return text_end_; }
  /// -1 past the end of the file.
  int byte_at(std::size_t offset) const {
    return offset < file_.size() ? bytes_of(file_)[offset] : -1;
  }
  std::string_view summary(Summary which) const;

  /// The lowest offset, from this one on, at which a run of either kind starts; or `text_end`.
  std::size_t GetNextEvent(std::size_t offset) const;
  bool starts_paragraph_run(std::size_t offset) const;
  /// The properties at an offset. In a table they are those of the given cell.
  PAP paragraph_at(std::size_t offset, std::size_t cell, int right_edge) const;
  CHP character_at(std::size_t offset, const PAP& paragraph) const;

 private:
  struct Run {
    std::size_t start = 0;
    ByteView exception;
    std::size_t row = 0;  ///< Of a paragraph: the row that it belongs to, if it is in a table.
  };
  enum class RunKind { character, paragraph };

  ByteReader reader_at(std::size_t offset) const;
  std::optional<ByteView> table_at(std::size_t field) const;
  bool ReadBinTable(RunKind kind, std::vector<Run>& runs) const;
  bool ReadFKP(std::size_t page_number, RunKind kind, std::vector<Run>& runs) const;
  void find_rows();
  static const Run& run_at(const std::vector<Run>& runs, std::size_t offset);

  std::string file_;
  Version version_;
  std::size_t text_start_ = 0;
  std::size_t text_end_ = 0;
  Styles styles_;
  /// Each begins with a run without an exception at offset 0.
  std::vector<Run> character_runs_ = std::vector<Run>(1);
  std::vector<Run> paragraph_runs_ = std::vector<Run>(1);
  std::vector<TAP> rows_;
};

}  // namespace orvex::word
