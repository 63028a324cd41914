// Query text, and the two kinds of file that a query can name.
#include "engine/search/query/parser.h"
#include "fuzz/engine_target.h"
#include "tests/support/engine/sample_documents.h"

namespace fuzz {
namespace {

constexpr std::string_view lemma_rules = "spelling\n:oo  o\n%s\n%ing \n>x   y\n";

// The collection is made and indexed once, in the constructor; the runs only search it.
class Searching : public EngineTarget {
 protected:
  Searching() {
    make_collection();
    // Ranking needs the B-tree to be merged.
    require(index(Engine().api), "the sample is indexed");
    home.write("orvex/t.zrh", test::thesaurus_file());
    home.write("orvex/r.lem", lemma_rules);
  }

  static bool search(std::string_view query) {
    const Engine engine;
    // Must come before the search, since a query can name files and the fuzzer makes up such
    // names.
    orvex::confine_query_files(engine.api);
    const OpenCollection collection(engine.api, "c", "r");
    // Kept in a variable so that the unlisted search runs whatever this one returns.
    const bool listed = collection.search(query);
    return collection.search(query, Listing::unlisted) && listed;
  }
};

class QueryText final : public Searching {
 public:
  Inputs seeds() override {
    return {"`2:4$v`\"vt.zrh`} `t `32:255s `t booting start  `} `} ",
            "`2:3>3$v`2u boot `1x disk `10$s error `}",
            "`2:1$v `+u `3p boot the kernel `} `1t panic `x boot `} `}",
            "b`!wo`-w e`-~mail `12vc++`11v `5:0v dog's",
            "`u `#z 15 30 `} `#z 1000-2000`} \\Cu load dogs \\C} `1;1u red 20 x `} `}",
            "`3>19960101$v `32;31s `t `>z 19940101`<z 31 Dec 2094 `=z 1/2/95 `} `}",
            "`2:2$v `9y boot `p `x disk `x error `} `u kernel `-w `} `} `8v`-z 10 2000`}",
            "`!vr.lem`} boots `x`\"r 3 5/1/2;5 0:7 99`}",
            "`2:4$v boot",
            "`2:4$v`t boot disk `}",
            "`2:1$v `p boot `u kernel disk `} `}"};
  }
  bool run(std::string_view input) override { return search(input); }
};

class QueryFile final : public Searching {
 public:
  // The base class has written the file by the time it is read here. Members are initialized in
  // the order of their declaration, so `file_` has to stay declared before `sound_`.
  QueryFile(const std::string& name, const std::string& introducer)
      : file_("orvex/" + name),
        query_(introducer + name + "`} `u start booting colors `p a kernel `} `}"),
        sound_(home.read(file_)) {}

  Inputs seeds() override { return {sound_}; }
  bool run(std::string_view input) override {
    home.write(file_, input);
    // The query stays the same in every run and names the file by its sound name, so only the
    // file's contents vary.
    return search(query_);
  }

 private:
  std::string file_;
  std::string query_;
  std::string sound_;
};

}  // namespace

void add_query_targets(Registry& targets) {
  targets.add<QueryText>("query");
  targets.add<QueryFile>("thesaurus", "t.zrh", "`\"v");
  targets.add<QueryFile>("lemma_rules", "r.lem", "`!v");
}

}  // namespace fuzz
