// List files: containers whose members are documents of their own. Read through its filters, a
// list file is a run of entries, each some fields and a zero byte:
//
//   CSI, code, any one byte, value
//
//   5    the member's time, in decimal, and a zero byte     7  its text field id, and one more byte
//   6    the filter list that opens it, and a zero byte     8  its header flags, and one more byte
//   27-  a catalog field of that id, and a zero byte
#pragma once

#include <string>

#include "engine/index/check/state.h"

namespace orvex {

/// Expands a list file: adds a record for each new member, and calls off the removal of those that
/// are still there. False after an interruption, or a failure that it has noted in the state.
bool zrflbxp(CheckState& state, ZRCATH& cursor, const std::string& path, const ZRCHDR& list);

}  // namespace orvex
