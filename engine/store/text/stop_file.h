// Loading a collection's stop file.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "engine/store/configuration.h"
#include "engine/store/dictionary/reader.h"
#include "engine/store/text/stop_words.h"

namespace orvex {

/// More words than a stop list may hold make it unusable.
inline constexpr int most_stop_words = 1024;

/// What a configuration says about stop words.
struct StopSettings {
  std::string file;
  std::string options;
  std::string filter = "s";

  static StopSettings of(const ZRCFG& configuration);
  /// A name that begins with a control character is a way of saying that there is no file.
  bool names_file() const;
};

/// Loads a stop-word set; without a file it has no words. The file may be a marked-up document.
/// Failures are explained on `messages`, when that is given.
std::optional<ZRSTOPSET> zruswset(ZRAPIH* api, const StopSettings& settings, std::FILE* messages);

/// Opens a dictionary for indexing. Its stop-word set is its own or, when it has none yet, that of
/// the configuration. `name` is the program's, for messages.
std::unique_ptr<ZRDCTRD> zrdctopn(ZRAPIH* api, const std::string& path, const ZRCFG& configuration,
                                  std::FILE* messages, std::string_view name);

}  // namespace orvex
