// The files of a collection, one at a time with the others sound, and the documents that it
// indexes.
#include "admin/indexing/indexing.h"
#include "engine/store/catalog/access.h"
#include "engine/store/items.h"
#include "engine/store/text/field_definitions.h"
#include "engine/store/text/stop_file.h"
#include "fuzz/engine_target.h"
#include "tests/support/engine/search_fixture.h"

namespace fuzz {
namespace {

using namespace orvex;
using test::markup;

constexpr FieldId title = 110;

// Unlisted, as `trawl` searches, the last three are read past the cursors where the records written
// since the index job cannot hold them.
bool search_every_way(const OpenCollection& collection) {
  bool all = true;
  for (const char* query :
       {"`2:4$v`u boot the zzz `p disk error `} `}", "`32:255s `u`-w`} `x fox",
        "`3<$v `31s`>z 1 Jan 1995`}", "`#z 15 2000 `}", "`110s word5`-w red", "`2:4$v disk*",
        "`2:4$v`t boot disk `}", "`2:1$v `p boot `u disk the `} `}"}) {
    for (const auto listing : {Listing::listed, Listing::unlisted}) {
      // The search stands before `all`, so that a failed query does not keep the later ones from
      // running.
      all = collection.search(query, listing) && all;
    }
  }
  return all;
}

// Replaces one file of an otherwise sound collection, reads the result and then changes it.
// Derived classes supply only `change`, which must suit the damage that their file can do.
class CollectionFile : public EngineTarget {
 public:
  // The suffix completes the file's name: "dct" gives orvex/c.dct. The collection is made once,
  // and the sound copy of the file is the only seed.
  explicit CollectionFile(const std::string& suffix) : file_("orvex/c." + suffix) {
    make_collection();
    remember_files();
    sound_ = home.read(file_);
  }

  Inputs seeds() override { return {sound_}; }

  bool run(std::string_view input) final {
    // Must come before the write: the previous run replaced this file, and its `change` may have
    // altered the others too.
    restore_files();
    home.write(file_, input);
    const Engine engine;
    const bool was_read = read(engine.api);
    // `change` stands first so that it is tried even on a collection that could not be read; the
    // input is sound only if both succeeded.
    return change(engine.api) && was_read;
  }

 private:
  static bool read(ZRAPIH* api) {
    const OpenCollection collection(api, "c", "r");
    // The records are read only if every query succeeded.
    return collection && search_every_way(collection) && collection.read_records();
  }
  virtual bool change(ZRAPIH* api) = 0;

  std::string file_;
  std::string sound_;
};

// An index job reads all of the dictionary, the postings and the B-tree to merge them.
class IndexFile final : public CollectionFile {
 public:
  explicit IndexFile(const std::string& suffix) : CollectionFile(suffix) {
    // Added after the base class has taken its copy of the index file, so the seed does not cover
    // this document.
    add_document("new", "boot and more\n");
  }

 private:
  bool change(ZRAPIH* api) override { return add_record(api) && index(api); }

  // The collection is local, so it is gone by the time `index` starts in `change`.
  static bool add_record(ZRAPIH* api) {
    const OpenCollection collection(api, "c", "w");
    return collection && collection.write({.fields = {{title, "a word50 grey zebra"}}});
  }
};

// No index job here: it would walk whatever directories the records name.
class CatalogFile final : public CollectionFile {
 public:
  using CollectionFile::CollectionFile;

 private:
  bool change(ZRAPIH* api) override {
    const OpenCollection collection(api, "c", "w");
    if (!collection) return false;
    const CatalogCursor cursor = zrchop(api, collection.handle, {}, {}, CursorFlag::write);
    if (!cursor) return false;
    // The 300 characters are there to make record 3 longer than it was.
    ZRCREC longer{.id = 3, .fields = {{title, std::string(300, 'x')}}};
    ZRCREC fresh = test::document_record("4");
    ZRCREC found;
    Stream fields;
    // The elements of a braced list are evaluated from left to right, so these calls run in this
    // order, and each runs even if an earlier one failed. `zrcssdup` reports failure by a negative
    // number, so its result is turned into 0 for success and 1 for failure, to match the others.
    const int results[] = {zrcssdup(api, *cursor, fields, fresh, 1, found) < 0,
                           zrcdel(api, *cursor, 2),
                           zrcsrwrt(api, *cursor, longer, fields, Rewrite::add_fields),
                           zrchwr(api, *cursor, fresh), zrchrd(api, *cursor, found, move_to_last)};
    // Sound only if all five are 0: with one failure, as in 0, 1, 0, 0, 0, the count is 4 against
    // a size of 5.
    return std::ranges::count(results, 0) == std::ssize(results);
  }
};

// Only read, since it may name any file.
class Configuration final : public EngineTarget {
 public:
  Configuration() { make_collection(); }

  Inputs seeds() override {
    return {home.read("orvex/c.cfg") + "OPT:a\nNOTE:\"quoted text\"\n", "COL1=c\nCOL2=c.cfg\n"};
  }

  bool run(std::string_view input) override {
    const bool may_name_a_server = input.find('@') != input.npos;
    // Refused before the file is written or an engine starts, so no such name is ever followed. An
    // "@" anywhere is enough, even in a note.
    if (may_name_a_server) return false;
    // A name of its own leaves the configuration of the sample collection intact, which the seeds
    // read and other inputs may name.
    home.write("orvex/any.cfg", input);
    const Engine engine;
    const OpenCollection collection(engine.api, "any", "r");
    return collection && collection.read_records();
  }
};

class StopFile final : public EngineTarget {
 public:
  Inputs seeds() override {
    return {"the and of\n", "AL = 'A-Za-z\\101'  # letters\nSTOPLIST =\nthe it's\n",
            markup("a`$Hb `5sno `32sc`1v no`0v\033Ed`$Ie")};
  }

  bool run(std::string_view input) override {
    const Engine engine;
    return zruswset(engine.api, {.file = home.write("stop", input)}, nullptr).has_value();
  }
};

class FieldDefinitions final : public EngineTarget {
 public:
  Inputs seeds() override {
    return {
        markup("`$w `0;0;0;0;0 w`0;99s`!w `1;0;40;0;0 w price `8v`!w`2;0;41;65513;0 w`!w\n`#w")};
  }

  bool run(std::string_view input) override {
    const Engine engine;
    const auto definitions = ZRDTD::zrdtdpar(*zrfstro(engine.api, input));
    if (!definitions) return false;
    // The looked-up attributes are not used; the point is that every element the parser accepted
    // can also be asked about.
    for (const auto& element : definitions->zrdtdele()) definitions->zrdtdfat(element, 's');
    return true;
  }
};

// Text with markup, as the filters deliver it. Whatever it says, the index must be sound.
class Document final : public EngineTarget {
 public:
  Document() {
    home.write("orvex/c.cfg", admin::new_configuration("c"));
    // An index without any word cannot be searched.
    add_document("other", "boot\n");
    // The configuration and one document are remembered before this class makes any index, so the
    // index job belongs to each run.
    remember_files();
  }

  Inputs seeds() override {
    return {markup("a`40;50:52;51sb`20sc`sd `3v no `2vb`1v no \x9Bvc `3'v hidden\n`0'vb"),
            markup("`8v1,000 2.5 99999999999 `12vc++ x`11v+y caf\xC2"
                   "e dog's e-mail"),
            markup("hy`$a \n phen`#yx\033Ey\033(Bz a`5+vb`+vc`3#vxyzd`$Ie 0123`3;7?&x `$Kf")};
  }

  bool run(std::string_view input) override {
    restore_files();
    add_document("document", input);
    const Engine engine;
    // An index job that refuses the document only makes the input unsound. Once the job reports
    // success, though, a collection that does not open or a query that fails aborts the run.
    if (!index(engine.api)) return false;
    const OpenCollection collection(engine.api, "c", "r");
    require(collection && search_every_way(collection), "a new index can be searched");
    return true;
  }
};

}  // namespace

void add_collection_targets(Registry& targets) {
  // The second argument is the suffix of the file to replace. The three index files share a class
  // because an index job can follow them; the catalog files get record changes instead.
  targets.add<IndexFile>("dictionary", "dct");
  targets.add<IndexFile>("postings", "ref");
  targets.add<IndexFile>("btree", "dyx");
  targets.add<CatalogFile>("catalog", "cat");
  targets.add<CatalogFile>("catalog_index", "cix");
  targets.add<Configuration>("configuration");
  targets.add<StopFile>("stop_file");
  targets.add<FieldDefinitions>("field_definitions");
  targets.add<Document>("document");
}

}  // namespace fuzz
