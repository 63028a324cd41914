#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <string>

#include "tests/support/engine/collection_fixture.h"

namespace orvex {
namespace {

class RecordHolders : public test::CollectionTest {};

// A run started in the background outlives the shell that started it. The run's process group is
// then left without a parent outside it, and its stopped members are sent SIGHUP and SIGCONT.
TEST_F(RecordHolders, KeepsTheLockWhenTheShellThatStartedTheRunLeaves) {
  make_collection("c", {.flags = CatalogFlag::shared_mode});
  const ZRBHANDLE collection = open("c");
  auto cursor = writer(collection);
  for (const char* name : {"a", "b"}) write(*cursor, test::document_record(name));

  const pid_t shell = ::fork();
  if (shell == 0) {
    ::setpgid(0, 0);
    try {
      // Left behind: the shell leaves without ending it.
      static std::optional<test::RecordHolder> holder;
      holder.emplace(*cursor, 2);
      scratch.write("holder", std::to_string(holder->process()));
    } catch (...) {
      ::_exit(EXIT_FAILURE);
    }
    ::_exit(EXIT_SUCCESS);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(shell, &status, 0), shell);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == EXIT_SUCCESS);
  const pid_t holder = std::stoi(scratch.read("holder"));

  ZRCREC record{.id = 2};
  EXPECT_EQ(zrchrd(api, *cursor, record, Move::to_id), -1);
  EXPECT_EQ(error(), Error::locked);
  // Only the holder can hold the lock, so the number is still its own. No longer this process's
  // child, it is reaped by another.
  if (error() == Error::locked) ::kill(holder, SIGKILL);
}

}  // namespace
}  // namespace orvex
