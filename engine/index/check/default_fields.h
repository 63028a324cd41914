// The fields that the check pass gives the records it adds.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "engine/base/file_attributes.h"
#include "engine/store/catalog/record.h"

namespace orvex {

namespace field {
inline constexpr FieldId inode = 25;
inline constexpr FieldId owner = 97;
inline constexpr FieldId path = 100;
inline constexpr FieldId title = 110;
}  // namespace field

/// The default fields: a directory's inode, or a file's name, owner and path below the directory
/// that a record names as `directory`. Names stay byte for byte, since documents are fetched by
/// them.
std::vector<ZRCFLD> zrcdffld(ZRAPIH* api, std::string_view path, std::string_view directory,
                             const ZRFATTR& file);

ZRCFLD inode_field(const ZRFATTR& directory);
/// Nothing when the owner has no name.
std::optional<ZRCFLD> owner_field(ZRAPIH* api, const ZRFATTR& file);

/// Is this still the directory whose inode the record holds?
bool zrcnino(const ZRCREC& record, const ZRFATTR& directory);

/// A record's first field with this id, or null.
const ZRCFLD* find_field(const ZRCREC& record, FieldId id);
/// Replaces that field, or adds it.
void put_field(ZRCREC& record, const ZRCFLD& field);

}  // namespace orvex
