// Paths: making them absolute, normalising and comparing them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/context.h"

namespace orvex {

/// Catalogs and remote servers hold no longer path.
inline constexpr std::size_t longest_path = 255;

/// "." for a bare name.
std::string directory_of(std::string_view path);
/// With a slash between the two unless the directory is empty or ends in one.
std::string joined_path(std::string_view directory, std::string_view name);
std::vector<std::string> split_at(std::string_view list, char separator);

/// Removes ".", ".." and surplus slashes, by the text alone.
void zrnpath(std::string& path);

/// The absolute, normalised form of a name.
std::string zrutxf(const std::string& name);

/// A name, taken from `base` (which ends in a slash) when relative, and normalised. Its length, or
/// 0 when it would be longer than `longest_path`.
int zruffrpd(ZRAPIH* api, std::string_view name, std::string_view base, std::string& path);

enum class PathRelation { unrelated = 0, first_below = 1, second_below = 2, same = 3 };
PathRelation zruflcmp(std::string_view first, std::string_view second);

/// The current directory.
std::optional<std::string> zrugwd();
/// An environment variable.
std::optional<std::string> zrugenv(const char* name);
/// A hook for systems that must rewrite a path before its use. This one need not.
inline int zrufnr() { return 0; }

}  // namespace orvex
