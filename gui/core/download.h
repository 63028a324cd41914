// One document on its way from the server into a file, a hunk at a time.
#pragma once

#include <optional>
#include <string>

#include "gui/core/connection.h"
#include "platform/files.h"

namespace gui {

/// The file that a document goes into.
class Destination {
 public:
  /// Under a new name in $TMPDIR. It is removed again unless the download completes.
  static Destination temporary();
  /// A file that the user has picked.
  static Destination chosen(const std::string& path);
  /// A file whose name others can guess: a symbolic link there is refused.
  static Destination predictable(const std::string& path);

  Destination(Destination&&) = default;
  ~Destination();

  /// False, with errno set, when the file could not be created.
  explicit operator bool() const { return bool(file_); }
  const std::string& path() const { return path_; }

  bool write(platform::ByteView bytes) { return platform::write_fully(file_.get(), bytes); }
  bool complete() { return file_.close(); }

 private:
  Destination(std::string path, platform::Descriptor file, bool is_temporary)
      : path_(std::move(path)), file_(std::move(file)), is_temporary_(is_temporary) {}

  std::string path_;
  platform::Descriptor file_;
  bool is_temporary_;
};

class Download {
 public:
  enum class Step { more, complete, hunk_failed, write_failed };

  /// `document` is the server's answer to the request for it.
  Download(Connection& connection, DebugLog& debug, const okv::okv_doc_return& document,
           Destination destination)
      : connection_(connection),
        debug_(debug),
        document_(document),
        destination_(std::move(destination)) {}

  /// Fetches and writes the next hunk.
  Step retrieve_doc_hunk();

  const std::string& path() const { return destination_.path(); }
  /// Of the hunk to come or that failed, counted from 1.
  int hunk_number() const { return hunks_written_ + 1; }
  int percent_done() const;
  /// After `hunk_failed`.
  const std::string& error() const { return error_; }

 private:
  std::optional<okv::okv_doc_hunk> fetch_hunk();
  Step report_write_failure(std::size_t size);

  Connection& connection_;
  DebugLog& debug_;
  okv::okv_doc_return document_;
  Destination destination_;
  int hunks_written_ = 0;
  std::string error_;
};

/// Why the server would not send a document, in words. `not_found` is the text for that case.
std::string refusal_text(okv::DocumentStatus status, const std::string& not_found);

}  // namespace gui
