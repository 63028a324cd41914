// What is done to a newly written pair before it is put to use.
#pragma once

#include <string>

#include "engine/index/job/log.h"

namespace orvex {

enum class IndexBuild { built, failed, format_error };

/// Builds the dictionary's block index, with its two numbers from the postings.
IndexBuild zrixbld(ZRAPIH* api, const IndexLog& log, const std::string& dictionary,
                   const std::string& postings);

/// Checks that the postings are well formed and lie where the dictionary says. The log calls the
/// files by the keys of the new pair.
bool zridreck(ZRAPIH* api, const IndexLog& log, std::string_view collection,
              const std::string& dictionary, const std::string& postings);

}  // namespace orvex
