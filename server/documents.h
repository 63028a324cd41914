// The one document or patch that a session is sending, hunk by hunk and exactly as it is stored.
#pragma once

#include <optional>
#include <string>

#include "platform/files.h"
#include "server/databases/tar_index.h"
#include "server/datasets.h"
#include "server/session_log.h"

namespace server {

/// The bytes in a hunk: few where the round trip (in milliseconds) is slow, so replies stay quick.
int hunksize(int link_speed);

/// The first compressed archive in the directory whose name holds the patch number.
std::optional<std::string> find_patch(const std::string& directory, const std::string& number);

class Documents {
 public:
  Documents(const Settings& settings, const SessionLog& log) : settings_(settings), log_(log) {}

  /// Opens a document. Any failure but a forbidden collection also closes the previous one.
  okv::okv_doc_return get_document(const okv::okv_get_doc& request,
                                   const AllowedCollections& allowed, int link_speed);
  /// The next hunk; after the last comes the first again.
  okv::okv_doc_hunk get_doc_hunk();

 private:
  // Read, not mapped into memory: a file that shrinks under a mapping kills its reader.
  struct OpenDocument {
    platform::Descriptor file;
    MemberPosition extent;
    std::string name;
    int hunk_size = 0;
    int next_hunk = 0;

    int hunk_count() const { return extent.size / hunk_size + (extent.size % hunk_size != 0); }
  };

  okv::DocumentStatus open(const okv::okv_get_doc& request);
  /// Open a plain file, and a member of a collection's archive.
  okv::DocumentStatus map_document(const std::string& path);
  okv::DocumentStatus map_library(const std::string& archive, const std::string& member);
  okv::DocumentStatus open_extent(const std::string& path, std::optional<MemberPosition> member,
                                  const std::string& name);
  void unmap_document() { document_.reset(); }
  void describe_document() const;

  const Settings& settings_;
  const SessionLog& log_;
  std::optional<OpenDocument> document_;
};

}  // namespace server
