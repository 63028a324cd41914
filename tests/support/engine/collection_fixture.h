// Makes and opens collections in the engine's scratch directory.
#pragma once

#include <string>
#include <vector>

#include "engine/store/catalog/access.h"
#include "engine/store/items.h"
#include "tests/support/engine/engine_fixture.h"

namespace test {

class CollectionTest : public EngineTest {
 protected:
  ~CollectionTest() override { close_all(); }
  /// Closes what `open` has opened and the test has left open. A fixture that owns the peer of a
  /// remote collection calls this from its own destructor.
  void close_all();

  /// Writes NAME.cfg, with `more` as its last lines, and an empty catalog NAME.cat and NAME.cix.
  /// The documents are in NAME/; the dictionary and the postings are not made.
  void make_collection(const std::string& name, const orvex::ZRCATINFO& shape = {},
                       const std::string& more = "");

  /// `ZRBHANDLE::none` on failure.
  orvex::ZRBHANDLE open(const std::string& name, std::string_view mode = "w",
                        std::string_view access = "p");
  int close(orvex::ZRBHANDLE collection);

  orvex::CatalogCursor reader(orvex::ZRBHANDLE collection);
  orvex::CatalogCursor writer(orvex::ZRBHANDLE collection);

  /// Writes a record and gives its id, or -1.
  orvex::RecordId write(orvex::ZRCATH& cursor, orvex::ZRCREC record);
  /// A record that is expected to be readable.
  orvex::ZRCREC read(orvex::ZRCATH& cursor, orvex::RecordId id);
  /// The ids that the cursor reaches by repeating a move until it fails.
  std::vector<orvex::RecordId> scan(orvex::ZRCATH& cursor, orvex::MoveMode mode = {});
  /// -1 on failure.
  std::int32_t item(orvex::ZRBHANDLE collection, orvex::Item which);

 private:
  std::vector<orvex::ZRBHANDLE> opened_;
};

/// Another process, which keeps a record of a catalog in shared mode locked while this lives.
/// The constructor returns once the lock can be seen from this process, and throws when the other
/// process cannot take it.
class RecordHolder {
 public:
  RecordHolder(orvex::ZRCATH& cursor, orvex::RecordId id);
  RecordHolder(const RecordHolder&) = delete;
  ~RecordHolder();

  pid_t process() const { return process_; }

 private:
  void end() const;

  pid_t process_ = -1;
};

/// A record of a document.
orvex::ZRCREC document_record(std::string name, std::string filters = "s",
                              std::vector<orvex::ZRCFLD> fields = {});

/// A record's fields as "id=value id=value".
std::string fields_text(const orvex::ZRCREC& record);

}  // namespace test
