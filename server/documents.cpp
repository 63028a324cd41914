/*
 * Finds a requested document in its collection's archive, among the patches or as a plain file,
 * and hands it out in hunks read from an open descriptor. get_document must succeed first: it
 * leaves the descriptor, the extent and the hunk size in document_, and each get_doc_hunk reads
 * from there and moves the hunk counter on. Failures travel as a DocumentStatus, which holds
 * either a named value or an errno number.
 */
#include "server/documents.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>

namespace server {
namespace {

using okv::DocumentStatus;

bool holds(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Patches are not looked up by name in the list: they are open to a session as soon as its list
// holds at least one collection.
bool may_fetch_from(const AllowedCollections& allowed, const std::string& collection) {
  if (collection == okv::patch_collection) return !allowed.empty();
  return std::ranges::count(allowed, collection) != 0;
}

}  // namespace

// The steps must stay in ascending order, since the first match wins: 59 gives the largest hunk,
// 60 gives 10240, and 800 passes them all and gives 128. A negative speed also gets the largest.
int hunksize(int link_speed) {
  constexpr struct {
    int faster_than;
    int size;
  } steps[] = {{60, okv::max_hunk}, {200, 10240}, {800, 1024}};
  constexpr int smallest = 128;
  for (const auto& [faster_than, size] : steps) {
    if (link_speed < faster_than) return size;
  }
  return smallest;
}

std::optional<std::string> find_patch(const std::string& directory, const std::string& number) {
  constexpr std::size_t shortest_number = 4;
  // The number is matched anywhere in a file name, so a very short one would fit many patches;
  // "567" is refused and "5678" is looked up.
  if (number.size() < shortest_number || holds(number, "..") || holds(number, "/")) {
    return std::nullopt;
  }
  // With an error code the iterator does not throw: a directory that cannot be read makes it equal
  // to the end, and the patch counts as not found.
  std::error_code error;
  for (std::filesystem::directory_iterator entry(directory, error), end; entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename();
    // The directory's own order decides between several matches, and that order is not specified.
    if (holds(name, ".tar.Z") && holds(name, number)) return directory + "/" + name;
  }
  return std::nullopt;
}

okv::okv_doc_return Documents::get_document(const okv::okv_get_doc& request,
                                            const AllowedCollections& allowed, int link_speed) {
  // This test comes before unmap_document, so a forbidden request leaves the current document open
  // and its hunks still to be had.
  if (!may_fetch_from(allowed, request.collection)) return {DocumentStatus::collection_not_allowed};
  unmap_document();
  if (const auto status = open(request); status != DocumentStatus::ready) return {status};

  // Must be set before hunk_count() is called, which divides by it; a newly opened document has 0
  // here.
  document_->hunk_size = hunksize(link_speed);
  if (settings_.has(okv::debugging)) describe_document();
  log_.document_fetched(document_->name);
  return {.length = document_->extent.size,
          .hunk_size = document_->hunk_size,
          .hunk_count = document_->hunk_count()};
}

okv::okv_doc_hunk Documents::get_doc_hunk() {
  if (!document_) {
    settings_.errmsg("Attempt to get doc hunk when document is not mapped.\n");
    return {.status = okv::okv_doc_hunk::failed};
  }
  auto& document = *document_;
  okv::okv_doc_hunk hunk{.index = document.next_hunk};
  // The counter stays below hunk_count(), so the start lies inside the extent and the product fits
  // an int.
  const int start = hunk.index * document.hunk_size;
  // The last hunk may be shorter: 257 bytes in hunks of 128 leave one byte for index 2, which
  // starts at 256.
  hunk.bytes.resize(std::min(document.hunk_size, document.extent.size - start));
  const auto read = platform::read_fully_at(document.file.get(), hunk.bytes,
                                            off_t{document.extent.offset} + start);
  // A short read means that the file no longer holds the bytes it had when opened. The counter has
  // not moved, so the next call tries the same hunk.
  if (read != hunk.bytes.size()) return {.status = okv::okv_doc_hunk::failed};
  document.next_hunk = (hunk.index + 1) % document.hunk_count();
  return hunk;
}

DocumentStatus Documents::open(const okv::okv_get_doc& request) {
  const std::string archive = settings_.collection_archive(request.collection);
  // A readable archive settles the matter: a member missing from it is not looked for among the
  // plain files.
  if (::access(archive.c_str(), R_OK) == 0) {
    return map_library(archive, request.collection + "/" + request.name);
  }
  if (request.collection == okv::patch_collection) {
    const auto patch = find_patch(settings_.patch_directory, request.name);
    return patch ? map_document(*patch) : DocumentStatus::not_found;
  }
  if (holds(request.name, "..")) return DocumentStatus::not_found;
  return map_document(settings_.collection_directory(request.collection) + "/" + request.name);
}

DocumentStatus Documents::map_document(const std::string& path) {
  // Tested apart from opening, so that an absent file is reported as not found and one that exists
  // but cannot be opened as refused.
  if (::access(path.c_str(), F_OK) != 0) return DocumentStatus::not_found;
  return open_extent(path, std::nullopt, path);
}

DocumentStatus Documents::map_library(const std::string& archive, const std::string& member) {
  // The name with .Z is tried first, so it wins when the archive holds both.
  for (const auto& name : {member + ".Z", member}) {
    if (const auto position = findXtar(archive, name)) {
      return open_extent(archive, position, archive + "(" + name + ")");
    }
  }
  return DocumentStatus::not_found;
}

DocumentStatus Documents::open_extent(const std::string& path, std::optional<MemberPosition> member,
                                      const std::string& name) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer.
  auto file = platform::open_file(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!file) return DocumentStatus::refused;
  struct stat status {};
  if (::fstat(file.get(), &status) < 0) return DocumentStatus{errno};
  if (!S_ISREG(status.st_mode)) return DocumentStatus{ENODEV};
  // The position comes from an index made earlier, and the archive may have been cut since, so it
  // is checked against the file's present size.
  if (member && !member->lies_within(status.st_size)) return DocumentStatus::not_found;
  // Sizes are kept as int, so a plain file of 2147483648 bytes, one over the limit, is refused
  // before the cast below. An archive may be larger, because only its member's extent is used.
  if (!member && status.st_size > std::numeric_limits<int>::max()) return DocumentStatus{EOVERFLOW};

  const auto extent = member.value_or(MemberPosition{0, static_cast<int>(status.st_size)});
  // Refusing an empty document keeps hunk_count() at 1 or more, which the remainder in
  // get_doc_hunk relies on.
  if (extent.size == 0) return DocumentStatus::empty;
  document_ = {.file = std::move(file), .extent = extent, .name = name};
  return DocumentStatus::ready;
}

void Documents::describe_document() const {
  settings_.errmsg("Doc Name:     %s\n", document_->name.c_str());
  settings_.errmsg("Doc Length:   %d\n", document_->extent.size);
  settings_.errmsg("Doc Addr:     0x%lX\n", reinterpret_cast<std::uintptr_t>(&*document_));
  settings_.errmsg("Doc Hunksize: %d\n", document_->hunk_size);
  settings_.errmsg("Doc Lasthunk: %d\n", document_->hunk_count());
}

}  // namespace server
