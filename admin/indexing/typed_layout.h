// Collections whose documents come in several types. The search GUI finds them by name:
//
//   documents/ID.TYPE[.Z]    ascii, postscript, frame, interleaf, binary or picture
//   descriptions/ID.desc
//
// and learns which there are from the fields of the one record for ID. The engine's own walk would
// make a record of each file, so such a collection's records are written here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/store/catalog/record.h"

namespace admin {

/// The records that the files in a directory call for: one for each id, and one for each other
/// document. None at all when no file is named as above.
std::vector<orvex::ZRCREC> typed_records(orvex::ZRAPIH* api, const std::string& directory,
                                         const std::string& filters);

/// What a record stands for, which stays the same when its files change.
std::string identity_of(const orvex::ZRCREC& record);

/// Whether a stored record still says what a wanted one does.
bool agrees(const orvex::ZRCREC& stored, const orvex::ZRCREC& wanted);

}  // namespace admin
