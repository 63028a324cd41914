#include "tests/support/engine/collection_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace test {

using namespace orvex;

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

RecordHolder::RecordHolder(ZRCATH& cursor, RecordId id) : process_(::fork()) {
  if (process_ == 0) {
    RecordRef record{id};
    if (zrcrgi(cursor.api, cursor, record, Move::to_id | Move::try_lock) == 0) ::raise(SIGSTOP);
    ::_exit(EXIT_FAILURE);
  }
  int status = 0;
  ::waitpid(process_, &status, WUNTRACED);
  EXPECT_TRUE(WIFSTOPPED(status));
}

RecordHolder::~RecordHolder() {
  ::kill(process_, SIGKILL);
  ::waitpid(process_, nullptr, 0);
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
