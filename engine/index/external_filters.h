// The list of filters that live in shared libraries, and the loading of those.
//
// The list is the message set "fiftab", or else the file "orvex.ezr". Beside empty lines and
// comments, which begin with "#", each line has five words; "-" stands for no entry point:
//
//   FIDF  name  library  open-operation  info-operation
//
// A line that begins with ELP instead is checked and otherwise unused.
#pragma once

#include <string>
#include <string_view>

#include "engine/index/filter_table.h"

namespace orvex {

/// As `zrfvalid`, in the external list alone and without raising `unknown_filter`.
int find_external_filter(ZRAPIH* api, std::string_view text, Filter& filter);

/// The file of a library: looked for in $ZRHOME/lib, along $LD_LIBRARY_PATH and in the system's
/// directories. An ending "zr*" stands for this engine's version of the library.
std::string zrflname(ZRAPIH* api, std::string_view library);

/// Load a library, find an entry point in it, and unload it. 0 on success.
int zrldll(ZRAPIH* api, std::string_view library, void*& handle);
int zrgdll(ZRAPIH* api, void* handle, const std::string& entry_point, void*& function);
int zrudll(ZRAPIH* api, void* handle);

/// Forgets the list and unloads the libraries.
int zrfclean(ZRAPIH* api);

}  // namespace orvex
