// libFuzzer's entry points, for the target that FUZZ_TARGET names; without it, the names are
// listed. With FUZZ_CORPUS the target's seeds and cases are first written to that directory.
#include <cstdint>
#include <cstdlib>
#include <iostream>

#include "fuzz/target.h"
#include "platform/environment.h"
#include "platform/files.h"

namespace {

std::unique_ptr<fuzz::Target> target;

void fill_corpus(const std::string& name, const std::string& directory) {
  auto inputs = fuzz::cases_of(name);
  int count = 0;
  for (const auto& seed : fuzz::all_seeds(name, *target)) {
    inputs["seed-" + std::to_string(++count)] = seed;
  }
  for (const auto& [file, input] : inputs) {
    fuzz::require(platform::write_file(directory + '/' + file, input), "the corpus is writable");
  }
}

}  // namespace

// Each run starts an engine, and with the defaults most of its time goes into faulting fresh pages.
// Xlib compares a resource name with shorter ones, counting on memcmp to stop where they differ.
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=8:malloc_context_size=0:strict_memcmp=0";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const fuzz::Registry targets = fuzz::all_targets();
  const auto name = platform::environment("FUZZ_TARGET");
  if (!name) {
    for (const auto& each : targets.names()) std::cout << each << '\n';
    std::exit(EXIT_SUCCESS);
  }
  target = targets.make(*name);
  if (!target) {
    std::cerr << "There is no fuzz target \"" << *name << "\".\n";
    std::exit(EXIT_FAILURE);
  }
  // Handlers run last first, so the target goes while the statics that it has used are still there.
  std::atexit([] { target.reset(); });
  if (const auto corpus = platform::environment("FUZZ_CORPUS")) fill_corpus(*name, *corpus);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  target->run(platform::text_of(platform::ByteView(data, size)));
  return 0;
}
