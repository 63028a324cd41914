/*
 * Drives real Ghostscript processes through Context and looks at the answers, the page and the
 * state they leave. The page is so small that its bytes can be compared whole. Sixty seconds is a
 * generous bound for work that should finish; one second serves for programs that never do.
 */
#include "platform/postscript/context.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "tests/support/scratch.h"

namespace platform::postscript {
namespace {

using namespace std::chrono_literals;
using State = Context::State;

// Sixteen pixels at one bit each make two bytes a row, so the page is four bytes.
constexpr PageFormat tiny{.width = 16, .height = 2, .dots_per_inch = 72, .monochrome = true};
// With the identity matrix a unit is a pixel. The rectangle runs from 0.1 to 7.9 across and 0.1 to
// 0.9 down, touching just the first eight pixels of the top row: one byte of FF.
constexpr std::string_view blacken_top_left = "matrix setmatrix 0.1 0.1 7.8 0.8 rectfill ";
// The length is given because the text holds NULs.
constexpr std::string_view top_left_black{"\xFF\0\0\0", 4};

TEST(PostScriptContext, KeepsDefinitionsAndTheGraphicsStateAcrossRequests) {
  const auto context = Context::create(tiny, 60s);
  // The name is cut in two on purpose; the pieces must arrive as one word.
  context->write("/ans");
  context->write("wer 42 def 7 setlinewidth ");
  context->write(blacken_top_left);
  context->fetch_page();
  EXPECT_EQ(context->page(), top_left_black);
  EXPECT_EQ(context->ask("answer currentlinewidth add cvi"), 49);
}

TEST(PostScriptContext, WhatADocumentPrintsIsNoReplyAndBlocksNothing) {
  const auto context = Context::create(tiny, 60s);
  // Over a million bytes go each way, so writing it all before reading would leave both sides
  // stuck. The printed lines imitate a reply with a wrong marker.
  context->write("100000 { (Reply1x1N5\\n) print } repeat " + std::string(1 << 20, '\n'));
  EXPECT_EQ(context->ask("7"), 7);
}

TEST(PostScriptContext, AnswersWhateverOperatorsADocumentRedefines) {
  const auto context = Context::create(tiny, 20s);
  context->write("/get {} def /exec {} def /eq {} def /dup {} def");
  EXPECT_EQ(context->ask("7"), 7);
  context->fetch_page();
  EXPECT_FALSE(context->page().empty());
}

TEST(PostScriptContext, AnErrorEndsItWithThePageAsFarAsItWasDrawn) {
  const auto context = Context::create(tiny, 60s);
  // The error must come before `erasepage` wipes the page. The blanks keep `write` sending while
  // the interpreter quits.
  context->write(std::string(blacken_top_left) + "nonsense erasepage " + std::string(1 << 20, ' '));
  context->fetch_page();
  EXPECT_EQ(context->state(), State::failed);
  EXPECT_EQ(context->page(), top_left_black);
  EXPECT_EQ(context->ask("1"), std::nullopt);
}

TEST(PostScriptContext, EndlessWorkTimesOutAndLeavesNoInterpreter) {
  // A silent loop, a printing loop, and a string that swallows the request itself.
  for (const auto* program : {"{} loop", "{ (talk) print } loop", "(a string without an end"}) {
    const auto context = Context::create(tiny, 1s);
    context->write(program);
    context->fetch_page();
    EXPECT_EQ(context->state(), State::timed_out) << program;
    // -1 means that no child is left to wait for; 0 would mean that one still runs.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << program;
  }
}

TEST(PostScriptContext, ADocumentCannotTouchFilesOrRunCommands) {
  const test::ScratchDirectory scratch;
  // The interpreter is started with values of its own for both variables, so these must have no
  // effect.
  const test::ScopedVariable options("GS_OPTIONS", "-dNOSAFER --permit-file-all=*");
  const test::ScopedVariable temporary("TMPDIR", scratch.path());
  const auto secret = "(" + scratch.write("secret", "1") + ")";
  const auto fresh = scratch.path("fresh");
  for (const auto& attempt : {
           secret + " (r) file",
           secret + " run",
           secret + " deletefile",
           secret + " (" + fresh + ") renamefile",
           "(" + fresh + ") (w) file",
           "(%pipe%touch " + fresh + ") (r) file read",
           "<< /OutputFile (" + fresh + ") /EndPage {pop pop true} >> setpagedevice showpage",
           std::string("null (w) .tempfile"),
       }) {
    const auto context = Context::create(tiny, 60s);
    context->write(attempt);
    // The attempt has to raise an error; had it merely done nothing, the answer would be 0.
    EXPECT_EQ(context->ask("0"), std::nullopt) << attempt;
    EXPECT_EQ(scratch.list(), std::vector<std::string>{"secret"}) << attempt;
  }
}

TEST(PostScriptContext, IsNotAvailableWithoutGhostscript) {
  EXPECT_TRUE(is_available());
  const test::ScopedVariable path("PATH", "/nonexistent");
  EXPECT_FALSE(is_available());
  EXPECT_EQ(Context::create(tiny, 1s), nullptr);
}

}  // namespace
}  // namespace platform::postscript
