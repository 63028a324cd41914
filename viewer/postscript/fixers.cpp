/*
 * Picks an outside command by the start of a line and runs it over a document into a new temporary
 * file, whose text is then read back. FixedCopy owns that file, so its name stays valid for as
 * long as the copy lives and is removed with it.
 */
#include "viewer/postscript/fixers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/translate.h"
#include "viewer/common/operands.h"

namespace viewer {
namespace {

constexpr Fixer fixers[] = {
    {"% FrameMaker PostScript Prolog 2.0", "fixframe", true},
    {"%  Copyright 1987 Interleaf, Inc.", "fixinterleaf", false},
};

bool run_fixer(const Fixer& fixer, const std::string& path, const platform::UniqueFile& output) {
  if (!fixer.is_filter) {
    return platform::run_command({.arguments = {fixer.command, as_operand(path), output.path}})
        .succeeded();
  }
  const auto input = platform::open_file(path, O_RDONLY);
  return input &&
         platform::run_command(
             {.arguments = {fixer.command}, .input = input.get(), .output = output.file.get()})
             .succeeded();
}

}  // namespace

const Fixer* fixer_for(std::string_view line) {
  for (const auto& fixer : fixers) {
    // Just the start has to match, blanks included, so whatever follows on the line does not
    // matter.
    if (line.starts_with(fixer.line_prefix)) return &fixer;
  }
  return nullptr;
}

// The path is emptied in the source, so that its destructor does not remove the file that the new
// copy now owns.
FixedCopy::FixedCopy(FixedCopy&& other) noexcept
    : text(std::move(other.text)), path_(std::exchange(other.path_, {})) {}

FixedCopy::~FixedCopy() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

std::optional<FixedCopy> FixFile(const Fixer& fixer, const std::string& path) {
  const auto output = platform::create_unique("/tmp/fixed.");
  // Owns the file before the fixer runs, so the early returns below remove it as well.
  FixedCopy copy(output ? output->path : "");
  if (!output || !run_fixer(fixer, path, *output)) {
    std::fprintf(stderr, platform::translate("Fatal Error: Couldn't find %s.\n"), fixer.command);
    return std::nullopt;
  }
  auto text = platform::read_file(copy.path());
  if (!text) {
    std::fputs(platform::translate("failed to fix document.\n"), stderr);
    return std::nullopt;
  }
  copy.text = std::move(*text);
  return copy;
}

}  // namespace viewer
