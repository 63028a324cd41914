/*
 * Checks how a short link gains its shelf and which command line opens or prints it. The first two
 * tests call cvtlink() with one of the two environment variables in charge. The last one puts
 * shell scripts in place of the commands, on a PATH that holds nothing else, and reads back the
 * arguments they logged.
 */
#include "gui/core/quillon.h"

#include <gtest/gtest.h>

#include "tests/support/scratch.h"

namespace gui {
namespace {

using test::ScopedVariable;

TEST(Quillon, TheListGivesEachCollectionItsShelf) {
  const ScopedVariable list("QL_LIST", "a:b:c:d");
  EXPECT_EQ(cvtlink("ql3", "<manual>intro"), "<bs=c;bk=manual;dc=intro>");
  // Already full, so it passes through although the list has no ninth shelf.
  EXPECT_EQ(cvtlink("ql9", "<bs=x;bk=y>"), "<bs=x;bk=y>");
  // Refused in turn for a number beyond the four shelves, a name without "ql" and a link without
  // '<'.
  EXPECT_FALSE(cvtlink("ql5", "<manual>intro"));
  EXPECT_FALSE(cvtlink("bugs", "<manual>intro"));
  EXPECT_FALSE(cvtlink("ql1", "manual>intro"));
}

TEST(Quillon, TheFirstCatalogRecordThatHoldsTheBookWins) {
  const test::ScratchDirectory scratch;
  // Only the name with the ".rec" suffix exists, so the book must be found through that.
  scratch.write("books/manual.rec", "");
  const auto toc = "tocpath=" + scratch.path("books");
  // The first record has no directory and the second names one that does not exist. The third is
  // put together from "title=x:", the directory and "id=right:more", with the comment line between
  // them left out, and gives "right".
  const auto first =
      scratch.write("first", "id=none\ntocpath=/nowhere:id=wrong\ntitle=x:\\ cut\n#id=comment:\n" +
                                 toc + ":\\\nid=right:more\n");
  const ScopedVariable list("QL_LIST", std::nullopt);
  // The relative path and the missing file must be passed over without ending the search. The
  // second catalog holds the book too but comes too late.
  const ScopedVariable catalogs("QL_CARDCATALOG", "relative:/absent:" + first + ":" +
                                                      scratch.write("second", toc + ":id=late"));
  EXPECT_EQ(cvtlink("ql1", "<manual>intro"), "<bs=right;bk=manual;dc=intro>");
  EXPECT_FALSE(cvtlink("ql1", "<other>intro"));
}

TEST(Quillon, TheReleaseChoosesTheFormOfTheCommand) {
  const test::ScratchDirectory scratch;
  const ScopedVariable path("PATH", scratch.path());
  const ScopedVariable list("QL_LIST", "s");
  // The scripts are not there yet, so the command cannot be found and the call reports failure.
  EXPECT_FALSE(start_ql("ql1", "<b>d", "5.3"));
  for (const std::string name : {"qlshow", "qlemit"}) {
    scratch.write_script(name, "echo " + name + " \"$@\" >>" + scratch.path("calls"));
  }
  EXPECT_TRUE(start_ql("ql1", "<b>d", "5.1"));
  EXPECT_TRUE(start_ql("ql1", "<b>d", "6.12.0-amd64"));
  // An empty release takes the form with the short link.
  EXPECT_TRUE(print_ql("ql1", "<b>d", "lp2", ""));
  EXPECT_TRUE(print_ql("ql1", "<b>d", "lp2", "5.3"));
  // Refused before any command is run, which is why the log below has four lines and not five.
  EXPECT_FALSE(print_ql("ql1", "-bs=x", "lp2", "5.3"));
  EXPECT_EQ(scratch.read("calls"),
            "qlshow -a b <b>d\nqlshow -d <bs=s;bk=b;dc=d>\n"
            "qlemit -a b -P lp2 <b>d\nqlemit -P lp2 <bs=s;bk=b;dc=d>\n");
}

}  // namespace
}  // namespace gui
