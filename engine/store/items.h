// The numbered items through which callers learn about a collection and change its settings.
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/handles.h"
#include "engine/store/catalog/item.h"

namespace orvex {

/// Gets an item. One that stands for a flag answers that flag's bit, not 1.
int zrbhgi(ZRAPIH* api, ZRBHANDLE collection, Item item, std::int32_t& value);
/// For `Item::node` and `Item::document_directory`.
int zrbhgi(ZRAPIH* api, ZRBHANDLE collection, Item item, std::string& text);
/// For `Item::word_characters`.
int zrbhgi(ZRAPIH* api, ZRBHANDLE collection, Item item, ByteMap& map);

/// The highest document that a collection's postings may name: its catalog's highest record, or
/// `highest_position` where documents number themselves. The members of a `set` share a catalog,
/// so a member's is opened to tell. -1, with the error set, when the catalog cannot tell: postings
/// above its records would otherwise pass for sound.
int highest_named_document(ZRAPIH* api, ZRBHANDLE collection, std::int32_t& highest,
                           ZRBHANDLE set = ZRBHANDLE::none);

/// Sets an item.
int zrbhsi(ZRAPIH* api, ZRBHANDLE collection, Item item, std::int32_t value);
int zrbhsi(ZRAPIH* api, ZRBHANDLE collection, Item item, const ByteMap& map);

/// Waits until all that was written to a local collection's catalog is on the disk.
int sync_catalog(ZRAPIH* api, ZRBHANDLE collection);
/// Asks the system to begin writing a local collection's catalog to the disk, so that a sync soon
/// after waits for less.
void start_catalog_writeback(ZRAPIH* api, ZRBHANDLE collection);

}  // namespace orvex
