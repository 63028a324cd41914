#include "tests/support/engine/collection_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <stdexcept>

#include "platform/files.h"

namespace test {

using namespace orvex;

namespace {

// The holder tells the engine's error number once it has asked for the lock; none when it has it.
using News = std::array<std::uint8_t, sizeof(std::uint32_t)>;

void tell(const platform::Descriptor& test, Error error) {
  News news{};
  platform::store_number(news, static_cast<std::uint32_t>(number_of(error)));
  platform::write_fully(test.get(), news);
}

std::optional<int> news_from(const platform::Descriptor& holder) {
  News news{};
  if (platform::read_fully(holder.get(), news) != news.size()) return std::nullopt;
  return static_cast<int>(static_cast<std::uint32_t>(platform::load_number(news)));
}

std::string refusal(std::optional<int> error) {
  if (!error) return "it ended before it could say whether it had the lock";
  return "it could not lock it: error " + std::to_string(*error);
}

// A lock ends with the process, or with its closing any descriptor of the file. The holder waits
// and does not stop: when the shell that started a run in the background leaves, the stopped
// members of the run's process group are sent SIGHUP and SIGCONT, which would end it.
[[noreturn]] void hold(ZRCATH& cursor, RecordId id, const platform::Descriptor& test) {
  RecordRef record{id};
  const bool locked = zrcrgi(cursor.api, cursor, record, Move::to_id | Move::try_lock) == 0;
  tell(test, locked ? Error::none : zregerr(cursor.api));
  while (locked) ::pause();
  ::_exit(EXIT_FAILURE);
}

// Whether `owner` has a lock on a file that is open here, as this process's own requests meet it.
bool sees_lock_of(pid_t owner) {
  for (const std::string& name :
       platform::names_in("/proc/self/fd").value_or(std::vector<std::string>{})) {
    const int descriptor = std::stoi(name);
    struct stat file {};
    if (::fstat(descriptor, &file) != 0 || !S_ISREG(file.st_mode)) continue;
    struct flock region {};
    region.l_type = F_WRLCK;
    region.l_whence = SEEK_SET;
    if (::fcntl(descriptor, F_GETLK, &region) == 0 && region.l_type != F_UNLCK &&
        region.l_pid == owner) {
      return true;
    }
  }
  return false;
}

}  // namespace

void CollectionTest::close_all() {
  while (api && !opened_.empty()) EXPECT_EQ(close(opened_.back()), 0) << number_of(error());
}

void CollectionTest::make_collection(const std::string& name, const ZRCATINFO& shape,
                                     const std::string& more) {
  scratch.make_directory(name);
  scratch.write(name + ".cfg", "CAT=" + name + ".cat\nCIX=" + name + ".cix\nDCT=" + name +
                                   ".dct\nREF=" + name + ".ref\nPTH=" + name + "\n" + more);
  ASSERT_EQ(create_catalog(api, scratch.path(name + ".cat"), scratch.path(name + ".cix"), shape),
            0);
}

ZRBHANDLE CollectionTest::open(const std::string& name, std::string_view mode,
                               std::string_view access) {
  ZRCFGLOC location;
  if (zrfgsh(api, name, location) != 0) return ZRBHANDLE::none;
  const ZRBHANDLE collection = zrbhop(api, location, mode, access);
  if (collection != ZRBHANDLE::none) opened_.push_back(collection);
  return collection;
}

int CollectionTest::close(ZRBHANDLE collection) {
  std::erase(opened_, collection);
  return zrbhcl(api, collection);
}

CatalogCursor CollectionTest::reader(ZRBHANDLE collection) {
  return zrchop(api, collection, {}, {}, CursorFlag::read_only);
}

CatalogCursor CollectionTest::writer(ZRBHANDLE collection) {
  return zrchop(api, collection, {}, {}, CursorFlag::write);
}

RecordId CollectionTest::write(ZRCATH& cursor, ZRCREC record) {
  return zrchwr(api, cursor, record) == 0 ? record.id : -1;
}

ZRCREC CollectionTest::read(ZRCATH& cursor, RecordId id) {
  ZRCREC record{.id = id};
  EXPECT_EQ(zrchrd(api, cursor, record, Move::to_id), 0)
      << "record " << id << ": error " << number_of(error());
  return record;
}

std::vector<RecordId> CollectionTest::scan(ZRCATH& cursor, MoveMode mode) {
  std::vector<RecordId> ids;
  for (RecordRef record; zrcrgi(api, cursor, record, mode) == 0;) ids.push_back(record.id);
  return ids;
}

std::int32_t CollectionTest::item(ZRBHANDLE collection, Item which) {
  std::int32_t value = 0;
  return zrbhgi(api, collection, which, value) == 0 ? value : -1;
}

RecordHolder::RecordHolder(ZRCATH& cursor, RecordId id) {
  auto pipe = platform::make_pipe();
  if (!pipe) throw std::runtime_error("no pipe to the holder of a record");
  process_ = ::fork();
  if (process_ < 0) throw std::runtime_error("cannot start the holder of a record");
  if (process_ == 0) hold(cursor, id, pipe->write_end);
  // Once the holder has gone, the read meets the pipe's end and not a wait for ever.
  pipe->write_end.close();
  const std::optional<int> error = news_from(pipe->read_end);
  const std::string failure = error != number_of(Error::none) ? refusal(error)
                              : sees_lock_of(process_)        ? ""
                                                       : "its lock cannot be seen from the test";
  if (failure.empty()) return;
  end();
  throw std::runtime_error("the holder of record " + std::to_string(id) + ": " + failure);
}

RecordHolder::~RecordHolder() { end(); }

void RecordHolder::end() const {
  ::kill(process_, SIGKILL);
  while (::waitpid(process_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

ZRCREC document_record(std::string name, std::string filters, std::vector<ZRCFLD> fields) {
  return {.header = ZRCHDR{.name = std::move(name), .filters = std::move(filters)},
          .fields = std::move(fields)};
}

std::string fields_text(const ZRCREC& record) {
  std::string text;
  for (const ZRCFLD& entry : record.fields) {
    text += (text.empty() ? "" : " ") + std::to_string(entry.id) + '=' + entry.value;
  }
  return text;
}

}  // namespace test
