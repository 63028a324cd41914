/*
 * Reads numbered messages from sets in a catalog file, and writes such sets. A set is an index
 * object, whose 4-byte records hold the place of each message, and a text object with the set's
 * name and then the messages, each ended by a NUL. The file, the default set and the texts already
 * read from it are kept in the state of the ZRAPIH and opened on first use. zrutgm and
 * message_text go through read_default, which remembers texts; zrumget reads the file each time.
 */
#include "engine/base/messages.h"

#include <algorithm>
#include <cstring>

#include "engine/base/format.h"
#include "engine/base/search_lists.h"
#include "engine/base/text.h"
#include "engine/base/translation.h"

namespace orvex {
namespace {

constexpr Site open_site{1579};
constexpr Site get_site{1580};
constexpr Site close_site{1581};

constexpr std::string_view catalog_name = "orvex.zrc";
constexpr int unknown_system_error_message = 34;
constexpr std::size_t index_record_size = 4;
constexpr std::int32_t header_records = 3;
constexpr std::size_t longest_stored = 256;

// A set keeps a bare pointer to the file, so the file is declared first and destroyed last.
struct MessageCatalog {
  std::unique_ptr<ZRMF> file;
  std::unique_ptr<ZRMSGSET> default_set;
  std::map<int, std::string> texts_read;
};

int open_catalog(ZRAPIH* api, MessageCatalog& catalog) {
  if (catalog.file) return 0;
  constexpr SearchKind kind = SearchKind::directories_then_path;
  std::string path;
  const int searched = has_search_lists(api)
                           ? zrusfsch(api, catalog_name, kind, path)
                           : zrutfi(api, catalog_name, zrufullp(kind).value_or(""), path);
  if (searched != 0) return searched;
  catalog.file = zrmfinit(api, path, Open::read | Open::close_on_exec);
  if (catalog.file) return 0;
  return zregerr(api) == Error::no_access ? message_refused : -1;
}

// The bytes up to a NUL; nothing when there are more than `size`.
std::optional<std::string> read_stored(ZRFILE* texts, std::size_t size) {
  std::string stored;
  for (int c; (c = zrfgetc(texts)) > 0; stored += static_cast<char>(c)) {
    if (stored.size() == size) return std::nullopt;
  }
  return stored;
}

// A backslash vanishes together with a line end after it, and with "n" it becomes a line end.
// Before "/", "-" or a blank only the backslash goes; before anything else it stays. So a\/b\nc
// gives a/b, a line end and c. The result is cut to 255 bytes.
std::string decoded(ZRAPIH* api, std::string_view stored) {
  std::string text;
  std::string run;
  while (!stored.empty()) {
    const std::string_view plain = stored.substr(0, stored.find('\\'));
    zrnttr(api, plain, run, unlimited_room, Translate::inward, CharacterSet::ascii);
    text += run;
    stored.remove_prefix(plain.size());
    if (!take_prefix(stored, '\\') || take_prefix(stored, '\n')) continue;
    if (take_prefix(stored, 'n')) {
      text += '\n';
    } else if (stored.empty() || !is_one_of(stored.front(), "/- ")) {
      text += '\\';
    }
  }
  return text.substr(0, longest_stored - 1);
}

// 0, or what kept the message from being read.
int read_default(ZRAPIH* api, int number, std::string& text) {
  auto& catalog = api->state.get<MessageCatalog>();
  if (const auto known = catalog.texts_read.find(number); known != catalog.texts_read.end()) {
    text = known->second;
    return 0;
  }
  // The earlier error is put back on success alone, as zrutgm looks at the new one after a
  // failure.
  const ZRERR before = *api;
  // A refused catalog becomes -1 here, so that message_refused from this function means only a
  // text that is too long.
  if (zrgmopen(api) != 0) return -1;
  if (const int result = zrumget(api, catalog.default_set.get(), number, text)) return result;
  catalog.texts_read[number] = text;
  zressav(api, before);
  return 0;
}

}  // namespace

ZRMSGSET::~ZRMSGSET() {
  if (index_slot != no_slot) zrmfrcls(file, index_slot);
}

int zrumopn(ZRAPIH* api, std::string_view name, std::unique_ptr<ZRMSGSET>& set) {
  auto& catalog = api->state.get<MessageCatalog>();
  if (const int result = open_catalog(api, catalog); result != 0) return result;
  ZRMF* file = catalog.file.get();
  const int index = zrmfosch(file, name, ObjectType::message_index);
  if (index < 0) return fail(api, Error::unknown_name, open_site);

  // The set owns the slot from here on, so the early returns below release it.
  auto opened = std::make_unique<ZRMSGSET>(file, zrmfropn(file, index, Open::read));
  std::array<std::uint8_t, header_records * index_record_size> header{};
  if (opened->index_slot < 0 ||
      zrmfrget(file, opened->index_slot, RecordPlace::at(1), header) != header_records) {
    return -1;
  }
  ByteReader in(header);
  const bool tagged = std::ranges::equal(in.bytes(index_record_size), zrgetmgc());
  opened->first_record = in.i32();
  opened->texts = zrmfsopn(file, in.i32(), Open::read);
  if (!opened->texts) return -1;
  // Three things must agree: the tag, a first message record after the three of the header, and
  // the set's name at the head of its texts. A name too long to be read counts as different.
  if (!tagged || opened->first_record <= header_records ||
      read_stored(opened->texts.get(), longest_stored) != name) {
    return fail(api, Error::unknown_name, open_site);
  }
  set = std::move(opened);
  return 0;
}

int zrumget(ZRAPIH* api, ZRMSGSET* set, int number, std::string& text, std::size_t size) {
  if (!set) return fail(api, Error::bad_handle, get_site);
  std::array<std::uint8_t, index_record_size> record{};
  // With first_record 4, message 3 is at record 6. The sum is made in 64 bits, and one too large
  // for 32 turns negative and is not looked up. The record then stays zero, the mark of a number
  // without a text.
  const auto wanted = static_cast<std::int32_t>(std::int64_t{set->first_record} + number - 1);
  if (number >= 1 && wanted > 0)
    zrmfrget(set->file, set->index_slot, RecordPlace::at(wanted), record);
  const PositionWord place = ByteReader(record).i32();
  if (place == 0) return fail(api, Error::missing_item, get_site);
  if (zrfseek(set->texts.get(), &place) != 0) return -1;

  const auto stored = read_stored(set->texts.get(), std::min(size, longest_stored));
  if (!stored) {
    zreserr(api, Error::too_long, get_site);
    return message_refused;
  }
  text = decoded(api, *stored);
  // read_stored stops at the end of the data without a complaint, so a read error shows only here.
  return set->texts->failed() ? -1 : 0;
}

int zrumcls(ZRAPIH* api, std::unique_ptr<ZRMSGSET> set) {
  return set ? 0 : fail(api, Error::bad_handle, close_site);
}

int zrgmopen(ZRAPIH* api) {
  auto& set = api->state.get<MessageCatalog>().default_set;
  return set ? 0 : zrumopn(api, "defmsg", set);
}

// The default set must go before the file, as its destructor closes a slot there. Sets that
// callers opened with zrumopn use the same file and must be closed before this call.
int zrgmfcls(ZRAPIH* api) {
  auto& catalog = api->state.get<MessageCatalog>();
  catalog.default_set.reset();
  catalog.texts_read.clear();
  return catalog.file ? zrmfterm(std::move(catalog.file)) : 0;
}

// Gives a text in every case, if need be one that says why the message could not be read;
// message_text gives nothing instead.
std::string zrutgm(ZRAPIH* api, int number) {
  std::string text;
  const int result = read_default(api, number, text);
  if (result == 0) return text;
  if (result == message_refused)
    return formatted(api, "Message %u too big to fit in buffer\n", number);
  const std::string refused = zregerr(api) == Error::no_access ? refused_path(api) : "";
  if (!refused.empty()) {
    return formatted(api, "352:Unable to access message number %u: access to %s was denied\n",
                     number, refused.c_str());
  }
  return formatted(api, "352:Unable to access message number %u\n", number);
}

std::string zrutgn(ZRAPIH* api, int number) {
  std::string text = zrutgm(api, number);
  if (text.ends_with('\n')) text.pop_back();
  return text;
}

std::optional<std::string> message_text(ZRAPIH* api, int number) {
  const ErrorKeeper keeper(api);
  std::string text;
  return read_default(api, number, text) == 0 ? std::optional(text) : std::nullopt;
}

// strerrordesc_np gives null for a number that the C library does not know, and a catalog message
// then stands in.
std::string zrutge(ZRAPIH* api, int system_error) {
  const char* text = ::strerrordesc_np(system_error);
  return text ? text : zrutgm(api, unknown_system_error_message);
}

int write_message_set(ZRMF* catalog, std::string_view name,
                      const std::map<int, std::string>& texts) {
  const int index =
      zrmfocrt(catalog, ObjectType::message_index, 0, ObjectKind::records, index_record_size, name);
  if (index < 0) return -1;
  const int text_object = zrmfocrt(catalog, ObjectType::message_text, 0, ObjectKind::text, 0);
  Stream stream = zrmfsopn(catalog, text_object, Open::write);
  if (!stream) return -1;
  const auto put = [&stream](std::string_view text) {
    return zrfputs(text, stream.get()) == 0 && zrfputc(0, stream.get()) == 0;
  };

  Bytes records;
  ByteWriter out(records);
  out.bytes(zrgetmgc());
  out.i32(header_records + 1);
  out.i32(text_object);
  // The name comes first for zrumopn to check; it also keeps any message from beginning at 0, the
  // place that means no text.
  if (!put(name)) return -1;
  for (const auto& [number, text] : texts) {
    PositionWord place = 0;
    if (zrftell(stream.get(), &place) != 0 || !put(text)) return -1;
    // Message n goes to record 3 + n: after message 2, message 5 grows the records to 28 bytes and
    // fills record 8, leaving zeros for 3 and 4. This relies on the map's ascending order and on
    // numbers from 1 up, as 0 would cut into the header.
    records.resize((header_records + number - 1) * index_record_size);
    out.i32(place);
  }
  if (zrfclose(std::move(stream)) != 0) return -1;
  RecordDescriptor described{.object = index};
  return zrmfxrio(catalog->api(), catalog, RecordIo::write, records, described);
}

}  // namespace orvex
