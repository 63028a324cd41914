// A card catalog is a text of records such as "id=shelf:tocpath=/books". A backslash cuts its line
// and continues the record on the next; a line that begins with '#' is a comment.
#include "gui/core/quillon.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <sstream>
#include <vector>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"

namespace gui {
namespace {

using Arguments = std::vector<std::string>;

// An empty or malformed release breaks the chain of reads and counts as one without full links.
// Text after the minor number is not read, so "6.12.0-amd64" yields 12 and passes.
bool takes_full_links(const std::string& release) {
  constexpr int first_minor_release = 2;
  std::istringstream text(release);
  int major = 0;
  int minor = 0;
  return text >> major && text.get() == '.' && text >> minor && minor >= first_minor_release;
}

// The two parts of a short link: "<manual>intro" gives the book "manual" and the document "intro".
struct ShortLink {
  std::string book;
  std::string document;

  static std::optional<ShortLink> parse(const std::string& link) {
    const auto open = link.find('<');
    const auto close = link.find('>');
    // A missing '<' makes `open` the largest possible value, so the comparison refuses that too. A
    // missing '>' needs its own test, since nothing compares greater than npos.
    if (close == std::string::npos || open > close) return std::nullopt;
    return ShortLink{link.substr(open + 1, close - open - 1), link.substr(close + 1)};
  }
};

/// Takes the next record off a card catalog.
std::optional<std::string> get_book(std::istream& catalog) {
  // Stays empty until a line has been taken, so that a blank line yields an empty record while the
  // end of the catalog yields none. Callers loop until none is left, and a blank line must not
  // stop them.
  std::optional<std::string> record;
  for (std::string line; std::getline(catalog, line);) {
    // Skipped in the middle of a continued record as well, without ending it.
    if (line.starts_with('#')) continue;
    const auto backslash = line.find('\\');
    record = record.value_or("") + line.substr(0, backslash);
    if (backslash == std::string::npos) break;
  }
  return record;
}

/// A key's value in a record.
std::optional<std::string> get_entry(const std::string& record, std::string_view key) {
  const auto at = record.find(key);
  if (at == std::string::npos) return std::nullopt;
  const auto value = record.substr(at + key.size());
  // The value runs to the next ':'. Without one, find() gives npos and the rest of the record is
  // taken.
  return value.substr(0, value.find(':'));
}

bool holds_book(const std::string& record, const std::string& book) {
  const auto directory = get_entry(record, "tocpath=");
  // Dereferences `directory`, so it may be called only after the test on the left of the && below.
  const auto exists = [&](const char* suffix) {
    // F_OK asks whether the name exists, not whether it can be read.
    return ::access((*directory + "/" + book + suffix).c_str(), F_OK) == 0;
  };
  return directory && (exists("") || exists(".rec"));
}

// Goes through the catalogs in their listed order. The first record whose directory holds the book
// settles the search, even when that record has no "id=" and the answer is therefore none.
std::optional<std::string> shelf_in_catalogs(const std::string& catalogs, const std::string& book) {
  for (const auto path : platform::split(catalogs, ':')) {
    // Passes over relative paths and empty parts. A catalog that cannot be read counts as an empty
    // one.
    if (!path.starts_with('/')) continue;
    std::istringstream catalog(platform::read_file(std::string(path)).value_or(""));
    while (const auto record = get_book(catalog)) {
      if (holds_book(*record, book)) return get_entry(*record, "id=");
    }
  }
  return std::nullopt;
}

// The collection "ql3" stands on the third shelf of the list.
std::optional<std::string> shelf_in_list(const std::string& list, const std::string& collection) {
  constexpr std::string_view prefix = "ql";
  const auto shelves = platform::split(list, ':');
  int number = 0;
  // The name must start with the prefix and go on with a number no larger than the list is long.
  // With four shelves "ql4" is the last to be found, and "ql5" gives none.
  if (!collection.starts_with(prefix) ||
      !(std::istringstream(collection.substr(prefix.size())) >> number) ||
      number > std::ssize(shelves)) {
    return std::nullopt;
  }
  // Shelves are counted from one, so "ql3" reads index 2. Zero and negative numbers are raised to
  // the first shelf, which keeps the index from going below 0.
  return std::string(shelves[std::max(number, 1) - 1]);
}

// Releases before the full links name the book apart, ahead of the command's own `options`.
bool run(const std::string& program, const Arguments& old_options, const Arguments& new_options,
         const std::string& collection, const std::string& link, const std::string& release) {
  if (link.starts_with('-')) return false;  // The server must not choose the command's options.
  Arguments arguments{program};
  const auto append = [&arguments](const Arguments& more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
  };
  if (takes_full_links(release)) {
    // A link whose shelf cannot be found stops here, before any command is started.
    const auto full_link = cvtlink(collection, link);
    if (!full_link) return false;
    append(new_options);
    append({*full_link});
  } else {
    // This form needs no shelf and leaves the environment alone. For "<b>d" the arguments become
    // -a b, then the options, then the link as it came.
    if (!link.starts_with('<')) return false;
    append({"-a", link.substr(1, link.find('>') - 1)});
    append(old_options);
    append({link});
  }
  // The command's output is thrown away, so its exit status is the only sign of success.
  return platform::run_command({.arguments = arguments,
                                .output = platform::null_device,
                                .error = platform::null_device})
             .exit_code() == 0;
}

}  // namespace

std::string os_release() {
  // Zeroed first, so that a failing uname() leaves an empty release.
  utsname system{};
  ::uname(&system);
  return system.release;
}

std::optional<std::string> cvtlink(const std::string& collection, const std::string& link) {
  // A link that already names its shelf is returned unchanged before either variable is looked at.
  if (link.find("bs=") != std::string::npos) return link;
  const auto parts = ShortLink::parse(link);
  if (!parts) return std::nullopt;
  const auto list = platform::environment("QL_LIST");
  const auto catalogs = platform::environment("QL_CARDCATALOG").value_or("");
  // QL_LIST, when set, shuts the catalogs out completely: a collection it does not cover is not
  // looked up there. The list goes by the collection's name, the catalogs by the book.
  const auto shelf =
      list ? shelf_in_list(*list, collection) : shelf_in_catalogs(catalogs, parts->book);
  if (!shelf) return std::nullopt;
  return "<bs=" + *shelf + ";bk=" + parts->book + ";dc=" + parts->document + ">";
}

bool start_ql(const std::string& collection, const std::string& link, const std::string& release) {
  // Only the form with a full link takes an option here.
  return run("qlshow", {}, {"-d"}, collection, link, release);
}

bool print_ql(const std::string& collection, const std::string& link, const std::string& printer,
              const std::string& release) {
  return run("qlemit", {"-P", printer}, {"-P", printer}, collection, link, release);
}

}  // namespace gui
