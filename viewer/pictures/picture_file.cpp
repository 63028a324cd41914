/*
 * Loads a picture by offering the file to one reader after another. Directories, devices and
 * unreadable files are refused first; then the contents, decompressed through zcat where needed,
 * go to the raster reader and the GIF reader, and last the TIFF reader opens the path by itself. A
 * reader's failure only moves on to the next one, and the message that remains is the general one.
 */
#include "viewer/pictures/picture_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/process.h"
#include "viewer/common/operands.h"
#include "viewer/pictures/gif.h"
#include "viewer/pictures/raster_file.h"
#include "viewer/pictures/tiff.h"

namespace viewer {
namespace {

constexpr const char* compressed_suffix = ".Z";

// A file that cannot be examined is left to the readers: it may exist in compressed form.
const char* obstacle_to_loading(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return nullptr;
  if (S_ISDIR(status.st_mode)) return "Cannot load directory.";
  if (!S_ISREG(status.st_mode)) return "Not a regular file - cannot load.";
  if (::access(path.c_str(), R_OK) != 0) return "File access denied.";
  return nullptr;
}

std::optional<pr_image> load_single_page(const std::string& path, const Progress& progress) {
  const auto contents = openfile(path, progress);
  if (!contents) return std::nullopt;
  // Both readers work on the same contents, so the file is read, or zcat run, only once for them.
  if (auto image = rast_load(platform::bytes_of(*contents), progress)) return image;
  return gif_load(platform::bytes_of(*contents), path, progress);
}

std::optional<LoadedPicture> tiff_load(const std::string& path, const Progress& progress) {
  progress.say("Checking if this is a TIFF file...");
  auto file = TiffFile::open(path);
  if (!file) return std::nullopt;
  progress.say("Reading TIFF file...");
  const int pages = file->page_count();
  auto image = file->tiff_load_one(1);
  if (!image) return std::nullopt;
  return LoadedPicture{std::move(*image), pages};
}

}  // namespace

std::optional<std::string> openfile(const std::string& path, const Progress& progress) {
  // A file called just ".Z" has no name left without the suffix and is read as it is.
  const bool compressed = path.ends_with(compressed_suffix) && path != compressed_suffix;
  if (!compressed) {
    auto contents = platform::read_file(path);
    // Only a missing file leads on to the compressed name: if x.gif does not exist, x.gif.Z is
    // tried.
    if (contents || errno != ENOENT) return contents;
  }
  if (::access((compressed ? path : path + compressed_suffix).c_str(), R_OK) == 0) {
    // What a damaged file still yields is worth showing, so the status does not count.
    auto zcat = platform::run_command({.arguments = {"zcat", as_operand(path)}}, std::nullopt,
                                      platform::Output::captured);
    if (zcat.started()) return std::move(zcat.output);
  }
  return progress.fail("Cannot open file!");
}

std::optional<LoadedPicture> read_picture(const std::string& path, const Progress& progress) {
  // This comes before reading because a device such as /dev/zero would never end.
  if (const char* obstacle = obstacle_to_loading(path)) return progress.fail(obstacle);
  if (auto image = load_single_page(path, progress)) return LoadedPicture{std::move(*image)};
  if (auto picture = tiff_load(path, progress)) return picture;
  return progress.fail("Unrecognized file type");
}

}  // namespace viewer
