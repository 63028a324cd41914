/*
 * Tests the tree through files in a scratch directory. `add` sends a model, a map from word, zone
 * and document to positions, through a real sort buffer into the tree, and `contents` reads the
 * whole tree back into such a map. Tests then compare the two, look at the stored bytes, or damage
 * the file or cut a write short and read again.
 */
#include "engine/store/btree/tree.h"

#include <gmock/gmock.h>

#include <map>
#include <numeric>
#include <random>

#include "tests/support/engine/engine_fixture.h"
#include "tests/support/engine/faulty_disk.h"

namespace orvex {
namespace {

using namespace std::string_literals;
using Model = std::map<std::tuple<std::string, Zone, std::int32_t>, std::vector<std::int32_t>>;

class Tree : public test::EngineTest {
 protected:
  ~Tree() override { tree.reset(); }

  void create(TreeShape shape) {
    ASSERT_EQ(zrbyinit(api, Replace::yes, path, shape), 0);
    tree = zryiobop(api, path, Open::write);
  }

  int add(const Model& entries) {
    ZRISB batch(api, {tree->key_form(), ZRISB::unlimited},
                [&](SortedBatch sorted) { return tree->zrybtupd(sorted); });
    batch.zrisbi();
    for (const auto& [key, positions] : entries) {
      const auto& [word, zone, document] = key;
      for (const auto position : positions) {
        // A negative position in a model stands for a word that has left the document. It is
        // queued as one of an old version, and reads back as -1.
        batch.zriscnd({&zone, 1}, word,
                      {document, position < 0 ? ZRYHANDLE::removal_base : position});
      }
    }
    return batch.zrisbc();
  }

  /// Nothing when a step fails.
  std::optional<Model> contents() {
    Model model;
    ZRDCTENT entry;
    // The empty word sorts before all others and is a prefix of each, so this finds the first
    // term. At the end of the tree `entry.word` is empty, which stops the loop.
    if (tree->zrybtfnd(entry, "", 0) == Lookup::failed) return std::nullopt;
    while (!entry.word.empty()) {
      std::vector<Occurrence> occurrences;
      if (!tree->read_occurrences(occurrences)) return std::nullopt;
      for (const auto [document, position] : occurrences)
        model[{entry.word, entry.zone, document}].push_back(position);
      if (tree->zrybtget(entry) == NextEntry::failed) return std::nullopt;
    }
    return model;
  }

  const std::string path = scratch.path("tree");
  std::unique_ptr<ZRYHANDLE> tree;
};

TEST_F(Tree, CreationChecksItsShape) {
  // One size below 1024, one above 65280, and a flag that is none of -1, 0 and 0x80.
  for (TreeShape bad : {TreeShape{1000}, {65281}, {0, 1}}) {
    EXPECT_EQ(zrbyinit(api, Replace::no, path, bad), -1);
    EXPECT_EQ(error(), Error::bad_argument);
  }
  TreeShape shape{5000};
  ASSERT_EQ(zrbyinit(api, Replace::no, path, shape), 0);
  // The page size was rounded down, 5000 - 136 = 4864, and follows the 4096 bytes of the header
  // block.
  EXPECT_EQ(scratch.read("tree").size(), 4096u + 4864u);
  EXPECT_EQ(zrbyinit(api, Replace::no, path, shape), -1);
  EXPECT_EQ(error(), Error::exists);

  std::string swapped = scratch.read("tree");
  // Turns the magic number round, as a machine of the other byte order would have written it.
  std::reverse(swapped.begin(), swapped.begin() + 4);
  EXPECT_FALSE(zryiobop(api, scratch.write("other", swapped)));
  EXPECT_EQ(error(), Error::wrong_tree_file);
}

TEST_F(Tree, EntriesHaveTheirStoredForm) {
  create({});
  ASSERT_EQ(add({{{"RUN", 7, 1}, {0, 200}}, {{"RUN", 7, 2}, {-1}}, {{"RUNS", 7, 1}, {3}}}), 0);
  // Positions 0 and 200 are stored as the steps 1 and 200, the latter in two bytes; 0xFE follows
  // since the next entry has the same key. That one shares all five key bytes, and its 0 marks a
  // removal. RUNS shares three bytes and stores position 3 as 4. The sentinel comes last.
  const std::string entries =
      "\0\5\4\0\0\0\1RUN\1\7\1\x80\xC8\xFE"
      "\5\0\2\0\0\0\2\0\xFC"
      "\3\3\2\0\0\0\1S\1\7\4\xFC"
      "\0\4\1\x7F\xFF\xFF\xFF\xFF\1\xFF\xFF\xFC"s;
  EXPECT_EQ(scratch.read("tree").substr(4096 + 20, entries.size()), entries);

  ZRDCTENT entry;
  EXPECT_EQ(tree->zrybtfnd(entry, "RUN", 3), Lookup::found);
  EXPECT_EQ(entry.zone, 7);
  // Braces evaluate the calls from left to right, which the test needs, as each moves the cursor.
  // The -2 and -4 are markers, the -1 is the removed word in document 2.
  EXPECT_THAT((std::vector{tree->zrybtcid(), tree->zrybtvcc(), tree->zrybtvcc(), tree->zrybtvcc(),
                           tree->zrybtcid(), tree->zrybtvcc(), tree->zrybtvcc()}),
              testing::ElementsAre(1, 0, 200, -2, 2, -1, -4));
  // RUN has no entry in zone 8 or above, so the look-up lands on RUNS.
  EXPECT_EQ(tree->zrybtfnd(entry, "RUN", 8), Lookup::prefix);
  EXPECT_EQ(tree->zrybtfnd(entry, "SAT", 7), Lookup::absent);
  // With a document other than 0, `zrybtget` steps by entry, and so gives document 2 of RUN
  // instead of RUNS.
  tree->zrybtfnd(entry, "RUN", 7, 1);
  EXPECT_EQ(tree->zrybtget(entry), NextEntry::absolute_term);
  EXPECT_EQ(entry.document, 2);
}

TEST_F(Tree, TooManyPositionsChangeNothing) {
  create({});
  // Positions 0 to 245 are all steps of 1, one byte each: 246 bytes, one more than an entry may
  // hold. The valid word A in the same batch must not be written either.
  std::vector<std::int32_t> positions(246);
  std::iota(positions.begin(), positions.end(), 0);
  EXPECT_EQ(add({{{"A", 32, 1}, {1}}, {{"B", 32, 1}, positions}}), -1);
  EXPECT_EQ(error(), Error::too_long);
  EXPECT_EQ(contents(), Model{});
}

TEST_F(Tree, RandomBatchesLeaveItEqualToAModel) {
  create({1024, 0x80});
  std::mt19937 random(1);
  Model model;
  for (int round = 0; round < 150; ++round) {
    Model batch;
    for (int n = round % 50 == 0 ? 600 : 20; n > 0; --n) {
      // About a quarter of the words are some 250 bytes long, so few entries fit on a page of 1024
      // bytes and the tree grows tall.
      const std::string word =
          std::to_string(random() % 40) + std::string(random() % 4 == 0 ? 248 : 0, 'X');
      std::vector<std::int32_t> positions(random() % 9 == 0 ? 240 : 1);
      // A single position starts one lower, so it can be -1, a removal.
      std::iota(positions.begin(), positions.end(), int(random() % 100) - (positions.size() == 1));
      batch[{word, random() % 2 ? 32 : 300, 1 + random() % 200}] = positions;
    }
    ASSERT_EQ(add(batch), 0);
    // `merge` takes over only keys that the batch lacks, so new entries win over old ones, just as
    // in the tree.
    batch.merge(model);
    model = batch;
  }
  EXPECT_GE(tree->header().height, 4);
  EXPECT_TRUE(contents() == model);
  for (const auto& [key, positions] : model) {
    ZRDCTENT entry;
    const auto& [word, zone, document] = key;
    ASSERT_EQ(tree->zrybtfnd(entry, word, zone, document), Lookup::found);
    ASSERT_EQ(std::tie(entry.word, entry.zone, entry.document), key);
  }
}

TEST_F(Tree, DamageGivesAnErrorAndNoHang) {
  create({1024});
  Model model;
  for (int n = 1; n < 300; ++n) model[{"W" + std::to_string(n % 7), 32, n}] = {n};
  add(model);
  const std::string sound = scratch.read("tree");
  int refused = 0;
  // Tries every one of the first 40 bytes of a page, where the node header lies, and every seventh
  // after them.
  for (std::size_t at = 4096; at < sound.size(); at += at % 1024 < 40 ? 1 : 7) {
    std::string damaged = sound;
    damaged[at] ^= at % 2 ? 0x04 : 0x83;
    scratch.write("tree", damaged);
    zrecall(api);
    // Some changes still leave a well-formed tree, and those are passed over. Whatever fails must
    // fail as damage.
    if (contents() && add({{{"W3", 32, 1000}, {1}}}) == 0) continue;
    ++refused;
    ASSERT_EQ(error(), Error::index_damaged) << at;
  }
  EXPECT_GT(refused, 100);
}

TEST_F(Tree, AWordNeverGoesOnInAnothersLeaf) {
  create({1024});
  Model model;
  for (int n = 1; n < 200; ++n) model[{"BOOT", 32, n}] = {n};
  add(model);
  std::string damaged = scratch.read("tree");
  // The word is spelled out in full only where an entry shares nothing with the one before, as at
  // the start of a leaf. COOT still sorts after BOOT, so the order alone does not give it away;
  // the promise of the leaf before does.
  damaged[damaged.rfind("BOOT")] = 'C';
  scratch.write("tree", damaged);
  EXPECT_EQ(contents(), std::nullopt);
  EXPECT_EQ(error(), Error::index_damaged);
}

TEST_F(Tree, ABatchThatIsCutShortLosesNoEntry) {
  Model before, batch;
  // Every third document is there beforehand. The batch brings other documents of the same words,
  // so it replaces nothing.
  for (int n = 1; n < 900; ++n) (n % 3 ? batch : before)[{std::to_string(n % 7), 32, n}] = {n};
  create({1024});
  add(before);
  const std::string sound = scratch.read("tree");
  // Lets one more write through each time, until the batch succeeds, so that it is cut at each of
  // its writes in turn.
  for (int writes = 0, result = -1; result != 0; ++writes) {
    scratch.write("tree", sound);
    test::FaultyDisk::install(api, test::Fault::kill, writes);
    result = add(batch);
    const Model after = contents().value();
    // After any cut the tree must be readable and hold all old entries; the new ones are required
    // only once `add` has succeeded.
    EXPECT_TRUE(std::ranges::includes(after, before)) << writes;
    EXPECT_TRUE(result != 0 || std::ranges::includes(after, batch));
  }
}

}  // namespace
}  // namespace orvex
