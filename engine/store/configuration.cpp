/*
 * Finds a collection's configuration file from its name and reads it line by line. A look-up tries
 * this machine first and goes on to servers only when the name could belong there; its result is
 * the location that the readers take. Reading has two stages: zrufgbrd gathers the head up to and
 * including the first member line and hands over the open stream, from which zrufgrmc then takes
 * one further member per call. Both use the same line reader, and relative file names are resolved
 * against the location's directory.
 */
#include "engine/store/configuration.h"

#include <algorithm>

#include "engine/base/file_stream.h"
#include "engine/base/paths.h"
#include "engine/base/search_lists.h"
#include "engine/base/text.h"
#include "engine/store/remote/nodes.h"

namespace orvex {
namespace {

constexpr Site search_site{387};
constexpr Site local_search_site{627};
constexpr Site key_site{628};
constexpr Site read_site{1652};
constexpr Site member_site{1654};

// What servers allow the head: its keys and values, each with a NUL, and one more NUL.
constexpr std::size_t largest_head = 1536;
constexpr std::size_t longest_member_key = 15;
constexpr std::string_view documents_key = "PTH";

constexpr std::string_view blanks = " \t";
constexpr std::string_view line_ends = "\n\r\f\x1A";

// take_prefix shortens this function's own view of the key, so only what follows COL is tested for
// digits. COL alone counts too, because all_of holds for no characters.
bool is_member_key(std::string_view key) {
  return take_prefix(key, "COL") && std::ranges::all_of(key, is_digit);
}

struct Line {
  std::string key;
  std::string value;
  bool names_file = false;
};

class LineReader {
 public:
  explicit LineReader(ZRFILE* in) : in_(in) {}

  /// `end_of_data` after the last line.
  Error read(Line& line) {
    while (at(blanks) || at(line_ends)) zrfgetc(in_);
    // The stream gives the same value at its end and on a read error, so failed() has to tell them
    // apart.
    if (zrfpbuf(in_) == no_byte) return in_->failed() ? Error::cannot_read : Error::end_of_data;
    line.key = take_until("=: \t");
    skip_blanks();
    const int separator = zrfgetc(in_);
    if (line.key.empty() || !is_one_of(separator, "=:")) return Error::syntax;
    line.names_file = separator == '=';
    skip_blanks();
    const int first = zrfpbuf(in_);
    // skip_blanks stops at a line end, so an empty value such as "A=" is refused here and cannot
    // swallow the next line.
    if (first <= ' ' || first > '~') return Error::syntax;
    if (first == '"') zrfgetc(in_);
    line.value = take_until(first == '"' ? "\"" : "\t");
    // Drops the rest of the line, such as text after a tab or a closing quote. The line end itself
    // stays for the loop that begins the next read.
    take_until("");
    if (in_->failed()) return Error::cannot_read;
    if ((line.key + line.value).find('\0') != std::string::npos) return Error::syntax;
    return line.value.size() > longest_path ? Error::too_long : Error::none;
  }

 private:
  bool at(std::string_view bytes) { return is_one_of(zrfpbuf(in_), bytes); }
  void skip_blanks() {
    while (at(blanks)) zrfgetc(in_);
  }
  // Leaves the stopping character unread, so the caller can still see which one it was.
  std::string take_until(std::string_view stops) {
    std::string text;
    while (zrfpbuf(in_) != no_byte && !at(stops) && !at(line_ends)) {
      text += static_cast<char>(zrfgetc(in_));
    }
    return text;
  }

  ZRFILE* in_;
};

// The name is copied first because the result is written to the same string.
bool resolve(ZRAPIH* api, std::string& name, std::string_view base) {
  return zruffrpd(api, std::string(name), base, name) > 0;
}

// `end_of_data` when the head is all there is.
Error read_head(ZRAPIH* api, const ZRCFGLOC& location, ZRFILE* in, ZRCFG& head,
                std::optional<std::string>& documents) {
  // The empty key of a fresh line lets the loop start. It ends after a member line has been
  // stored, so the head contains the first member.
  for (Line line; !is_member_key(line.key);) {
    if (const Error error = LineReader(in).read(line); error != Error::none) return error;
    // Kept aside and not stored here, whichever separator it has. It is resolved without the
    // remote prefix, and joining it with an empty name gives it its final slash.
    if (line.key == documents_key) {
      if (documents) return Error::syntax;
      if (!resolve(api, line.value, location.directory)) return Error::too_long;
      documents = joined_path(line.value, "");
      continue;
    }
    // An earlier line with a colon also counts as a duplicate: "A:x" then "A=y" fails, while "A=x"
    // then "A:y" passes and find returns the first.
    if (line.names_file && head.find(line.key)) return Error::syntax;
    if (line.names_file && !resolve(api, line.value, location.prefix + location.directory)) {
      return Error::too_long;
    }
    // Stops a huge file early. A setting takes at least two NULs in the count made by `fits`, so
    // more settings than largest_head could not fit anyway.
    if (head.settings.size() > largest_head) return Error::too_long;
    head.settings.push_back({line.key, line.value});
  }
  return Error::none;
}

// Starts at 1 for the closing NUL and adds two for each pair: "A" with "/d/y" takes 1 + 4 + 2 = 7
// bytes.
bool fits(const ZRCFG& head) {
  std::size_t size = 1;
  for (const auto& [key, value] : head.settings) size += key.size() + value.size() + 2;
  return size <= largest_head;
}

int search_file(ZRAPIH* api, const std::string& file, std::string& path) {
  const bool is_path = file.find('/') != std::string::npos;
  if (has_search_lists(api)) {
    return zrusfsch(api, file, is_path ? SearchKind::as_given : SearchKind::directories_then_path,
                    path);
  }
  return zrutfi(api, file, is_path ? "" : zrufullp(SearchKind::directories).value_or(""), path);
}

}  // namespace

const std::string* ZRCFG::find(std::string_view key) const {
  const auto found = std::ranges::find(settings, key, &Setting::key);
  return found == settings.end() ? nullptr : &found->value;
}

int zrfgsl(ZRAPIH* api, std::string_view name, ZRCFGLOC& location) {
  if (name.empty()) return refuse_argument(api, 1, local_search_site);
  const std::string_view last = name.substr(name.rfind('/') + 1);
  // Only the part of the last name before its first dot counts towards the limit, so directories
  // and an ending may be longer.
  if (last.substr(0, last.find('.')).size() > longest_collection_name) {
    return fail(api, Error::too_long, local_search_site);
  }
  const std::string file = std::string(name) + (last.find('.') == last.npos ? ".cfg" : "");
  std::string path;
  const bool found = search_file(api, file, path) == 0;
  if (!found) {
    // A file that exists but may not be read is an error, not a sign that the name is free for a
    // new collection.
    if (zregerr(api) == Error::no_access) return -1;
    zreserr(api, Error::unknown_collection, local_search_site);
    const bool is_path = last.size() < name.size();
    // Suggests where a new file belongs: at the path given or, for a bare name, in the engine's
    // home.
    path = is_path ? file : joined_path(zrufullp(SearchKind::engine_home).value_or(""), file);
  }
  if (!name.starts_with('/')) path = zrutxf(path);
  if (!path.starts_with('/')) return fail(api, Error::syntax, local_search_site);
  location = {.path = path, .directory = path.substr(0, path.rfind('/') + 1)};
  return found ? 0 : configuration_not_found;
}

int zrfgsh(ZRAPIH* api, std::string_view name, ZRCFGLOC& location) {
  if (name.empty()) return refuse_argument(api, 1, search_site);
  const std::string whole(name);
  location = {};
  const std::size_t at = whole.find('@');
  const std::string bare = whole.substr(0, at);
  const bool local_only = at != whole.npos && whole.compare(at, 2, "@.") == 0;
  const bool names_node = at != whole.npos && !local_only;
  const bool is_path = bare.find('/') != bare.npos;

  int result = 0;
  if (!names_node) {
    result = zrfgsl(api, bare, location);
    // Only a missing file or a name too long for this machine leads on to the servers. Other
    // failures, such as no access, are final.
    const bool elsewhere = result == configuration_not_found || zregerr(api) == Error::too_long;
    if (result == 0 || !elsewhere || local_only || is_path) return result;
  }
  // Asked for this late because it may mean opening the message catalog.
  const auto nodes = node_path(api);
  if (!names_node && !nodes) return result;
  if (is_path || !nodes) return fail(api, Error::unsupported, search_site);
  if (bare.size() > longest_collection_name) return fail(api, Error::too_long, search_site);
  return zrnfind(api, whole, location, *nodes);
}

int zrufgbrd(ZRAPIH* api, const ZRCFGLOC& location, ZRCFG& configuration, Stream& members) {
  configuration = {};
  members.reset();
  if (location.is_remote()) return fail(api, Error::unsupported, read_site);
  Stream in = zrfsopn(api, location.path, "s");
  if (!in) return -1;
  ZRCFG head;
  std::optional<std::string> documents;
  const Error end = read_head(api, location, in.get(), head, documents);
  if (end != Error::none && end != Error::end_of_data) return fail(api, end, read_site);
  // Added last and always, falling back to the configuration's own directory, so callers need not
  // handle its absence. It counts towards the size checked next.
  head.settings.push_back({std::string(documents_key), documents.value_or(location.directory)});
  if (!fits(head)) return fail(api, Error::too_long, read_site);
  configuration = std::move(head);
  // Only a head that ended at a member line has more to read; otherwise the stream closes on
  // return.
  if (end == Error::none) members = std::move(in);
  return 0;
}

int zrfgrd(ZRAPIH* api, const ZRCFGLOC& location, ZRCFG& configuration) {
  Stream members;
  return zrufgbrd(api, location, configuration, members);
}

// The first member is not given here, since the head has consumed its line. A closed stream
// answers 0, so calling again after the end does no harm, and faults of any kind in a member line
// are reported as syntax.
int zrufgrmc(ZRAPIH* api, const ZRCFGLOC& location, std::string& member, Stream& members) {
  if (!members) return 0;
  Line line;
  const Error error = LineReader(members.get()).read(line);
  if (error == Error::none && is_member_key(line.key) && line.key.size() <= longest_member_key &&
      (!line.names_file || resolve(api, line.value, location.prefix + location.directory))) {
    member = std::move(line.value);
    return 1;
  }
  members.reset();
  return error == Error::end_of_data ? 0 : fail(api, Error::syntax, member_site);
}

const std::string* zrfgrk(ZRAPIH* api, std::string_view key, const ZRCFG& configuration) {
  const std::string* value = configuration.find(key);
  if (!value) zreserr(api, Error::unknown_name, key_site);
  return value;
}

CollectionFiles zrbfnset(const ZRCFG& configuration) {
  const auto value = [&](std::string_view key) {
    const std::string* found = configuration.find(key);
    return found ? *found : std::string();
  };
  // CAT and CIX together take precedence; STC counts only when at least one of them is absent. The
  // list below must keep the order of FileKey, which indexes it.
  const bool single_file =
      configuration.find("STC") && (!configuration.find("CAT") || !configuration.find("CIX"));
  return {{value(single_file ? "STC" : "CAT"), single_file ? "" : value("CIX"), value("DCT"),
           value("REF"), value("DYX"), value("STP"), value(documents_key)}};
}

}  // namespace orvex
