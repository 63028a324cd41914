/*
 * Walks directories depth first for a visitor, and judges by name, first bytes and filters whether
 * a file is a document. The walk reads and sorts the names of a directory, drops those that do not
 * match the current pattern, and lets the visitor's answer decide whether to descend, go on or
 * stop. The pattern lives in the state of the API handle, so a visitor can change it during the
 * walk. The acceptance test is separate, and a visitor calls it for itself.
 */
#include "engine/index/check/directory_walk.h"

#include <algorithm>

#include "engine/base/file_moves.h"
#include "engine/base/file_stream.h"
#include "engine/base/paths.h"
#include "engine/base/record_file.h"
#include "engine/index/filter_chain.h"
#include "engine/store/index_messages.h"

namespace orvex {
namespace {

constexpr AttributeMask shown_attributes = Attribute::regular | Attribute::directory |
                                           Attribute::modified | Attribute::changed |
                                           Attribute::owner | Attribute::device;

struct NamePattern {
  std::optional<std::string> text;
};

// A "*" either stands for nothing or takes one character and stays in place. So "*.t?" matches
// "a.b.tx": the star takes "a.b", and "?" takes "x". Each star adds a branch to the recursion.
bool matches(std::string_view pattern, std::string_view name) {
  if (pattern.empty()) return name.empty();
  if (pattern.front() == '*') {
    return matches(pattern.substr(1), name) || (!name.empty() && matches(pattern, name.substr(1)));
  }
  return !name.empty() && (pattern.front() == '?' || pattern.front() == name.front()) &&
         matches(pattern.substr(1), name.substr(1));
}

/// Sorted, so that the same files always get the same document numbers.
std::optional<std::vector<std::string>> names_in(const std::string& path) {
  const Directory directory = zrudio(path);
  if (!directory) return std::nullopt;
  std::vector<std::string> names;
  for (DirectoryEntry entry; zrudir(directory, entry) == 0;) {
    if (entry.name != "." && entry.name != "..") names.push_back(std::move(entry.name));
  }
  std::ranges::sort(names);
  return names;
}

class Walk {
 public:
  Walk(ZRAPIH* api, DirectoryVisitor& visitor)
      : api_(api), visitor_(visitor), pattern_(api->state.get<NamePattern>().text) {}

  WalkResult enter(const std::string& path, const ZRFATTR& directory) {
    const auto names = names_in(path);
    if (!names) return WalkResult::cannot_open;
    // The pattern is saved on entry and put back on leaving, so what a visitor sets inside a
    // directory does not reach its siblings. It is read again for each name, and so applies from
    // the next name on.
    const auto pattern_outside = pattern_;
    // Device and inode of each directory on the way down, and of no other; an entry that equals
    // one of them would lead the walk in a circle.
    inside_.emplace_back(directory.device, directory.inode);
    const bool finished = std::ranges::all_of(*names, [&](const std::string& name) {
      return (pattern_ && !matches(*pattern_, name)) || show(joined_path(path, name));
    });
    inside_.pop_back();
    pattern_ = pattern_outside;
    return finished ? WalkResult::done : WalkResult::stopped;
  }

 private:
  /// False stops the walk.
  bool show(const std::string& path) {
    if (path.size() > longest_path) {
      visitor_.path_too_long(path);
      return true;
    }
    ZRFATTR file;
    // An entry whose attributes cannot be had is passed over without telling the visitor.
    if (zrufgatr(api_, path, no_slot, shown_attributes, file) != 0 ||
        std::ranges::count(inside_, std::pair(file.device, file.inode)) != 0) {
      return true;
    }
    const auto then = visitor_.visit(path, file);
    // A subdirectory that cannot be opened does not stop the walk; only a stop from the visitor
    // does.
    if (then == DirectoryVisitor::Then::descend) return enter(path, file) != WalkResult::stopped;
    return then != DirectoryVisitor::Then::stop;
  }

  ZRAPIH* api_;
  DirectoryVisitor& visitor_;
  // A reference into the state of the handle, not a copy, so that zrufnpat takes effect during the
  // walk.
  std::optional<std::string>& pattern_;
  std::vector<std::pair<dev_t, ino_t>> inside_;
};

std::vector<std::string> listed_in(ZRAPIH* api, IndexMessage list) {
  return zrcmess(message_text(api, static_cast<int>(list)).value_or(""), ':');
}

bool name_is_acceptable(std::string_view path, const std::vector<std::string>& excluded) {
  const std::string_view name = path.substr(path.rfind('/') + 1);
  // The extension keeps its dot: "a.tar.gz" gives ".gz", so a listed word must be ".gz" to exclude
  // it. A name without a dot gives an empty extension, which equals no word, since zrcmess drops
  // empty ones.
  const std::string_view extension = name.substr(std::min(name.rfind('.'), name.size()));
  return !name.starts_with('.') && std::ranges::none_of(excluded, [&](const std::string& word) {
    return word == name || word == extension;
  });
}

/// An executable of the a.out format has one of three magic numbers in its second 16-bit word.
bool has_text(ZRAPIH* api, int slot) {
  constexpr std::array program_magic{0x0107, 0x0108, 0x010B};
  std::array<std::uint8_t, 32> start{};
  const int count = slot >= 0 ? zrrfio(api, slot, 0, Io::read, ByteSpan(start)) : 0;
  ByteReader in(start);
  in.skip(2);
  // A file shorter than the 32 bytes asked for passes without the test for magic numbers, but an
  // empty or unreadable one fails, as does a negative slot.
  return count > 0 &&
         (count < std::ssize(start) || std::ranges::count(program_magic, in.u16()) == 0);
}

bool has_text(ZRAPIH* api, const std::string& path) {
  return has_text(api, RecordFile::open(api, path, Open::read | Open::close_on_exec).slot());
}

bool zrfopchk(ZRAPIH* api, const std::string& path, std::string_view filters) {
  return filters == "s" || (only_reads(filters) && zrfopn(api, path, filters));
}

/// Either test failing rejects the file, so a chain that opens may be asked first: its file then
/// shows its head without being opened a second time.
bool opens_with_text(ZRAPIH* api, const std::string& path, std::string_view filters) {
  const Stream chain = zrfopn(api, path, filters);
  if (!chain) return false;
  const FileStream* file = file_stream_of(*chain);
  // A chain that does not end in a plain file has no slot to read from, so the path is opened for
  // the test.
  if (!file) return has_text(api, path);
  return has_text(api, file->slot());
}

}  // namespace

WalkResult zruttw(ZRAPIH* api, const std::string& directory, DirectoryVisitor& visitor) {
  std::string path = directory.empty() ? "." : directory;
  // Takes off the dot but keeps the slash: "docs/." becomes "docs/".
  if (path.ends_with("/.")) path.pop_back();
  ZRFATTR attributes;
  if (zrufgatr(api, path, no_slot, shown_attributes, attributes) != 0)
    return WalkResult::cannot_open;
  return Walk(api, visitor).enter(path, attributes);
}

void zrufnpat(ZRAPIH* api, std::optional<std::string> pattern) {
  api->state.get<NamePattern>().text = std::move(pattern);
}

std::vector<std::string> zrcmess(std::string_view text, char separator) {
  // Starts with one empty word, so that back() is valid from the first character. "a::b" gives
  // "a", "" and "b", and the empty one is erased at the end.
  std::vector<std::string> words(1);
  for (const char c : text) {
    if (c == separator || c == '\n' || c == '\r') {
      words.emplace_back();
    } else {
      words.back() += c;
    }
  }
  std::erase(words, "");
  return words;
}

Acceptance::Acceptance(ZRAPIH* api)
    : api_(api),
      excluded_files_(listed_in(api, IndexMessage::excluded_files)),
      excluded_directories_(listed_in(api, IndexMessage::excluded_directories)) {}

bool Acceptance::takes_directory(std::string_view path) const {
  return name_is_acceptable(path, excluded_directories_);
}

bool Acceptance::zrflchk(const std::string& path, std::string_view filters) const {
  if (!name_is_acceptable(path, excluded_files_)) return false;
  // Filters that do more than read are turned down by zrfopchk without being opened, and "s" is
  // taken without a chain. The rest can have both tests done on one open chain.
  if (filters == "s" || !only_reads(filters)) {
    return has_text(api_, path) && zrfopchk(api_, path, filters);
  }
  return opens_with_text(api_, path, filters);
}

}  // namespace orvex
