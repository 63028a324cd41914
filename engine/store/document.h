// The documents that catalog records name: their paths, attributes and streams.
#pragma once

#include <string>
#include <string_view>

#include "engine/base/file_attributes.h"
#include "engine/base/stream.h"
#include "engine/store/catalog/record.h"
#include "engine/store/collection.h"

namespace orvex {

/// Opens a record's document through its filters. The stream is one use of the collection.
Stream zrbfop(ZRAPIH* api, ZRBHANDLE collection, const ZRCREC& record);

/// The full path of a record's document, on the machine that holds it.
int zrufulfn(ZRAPIH* api, const ZRCREC& record, ZRBHANDLE collection, std::string& path);
/// The full path of a name in a plain local collection. Its length; 0 or -1 on failure.
int zrufma(ZRAPIH* api, std::string_view name, ZRBHANDLE collection, std::string& path);

/// The attributes of a record's document; `document` is its open stream, or null.
/// `Attribute::full_path` puts the path into the record's header.
int zrbfgi(ZRAPIH* api, ZRBHANDLE collection, ZRCREC& record, ZRFILE* document,
           AttributeMask request, ZRFATTR& answer);
int zrbbfatr(ZRBOOK& book, ZRCREC& record, ZRFILE* document, AttributeMask request,
             ZRFATTR& answer);
/// The attributes that the outermost layer able to tell them gives.
int zrfulatr(ZRAPIH* api, ZRFILE* document, const std::string& path, std::string_view filters,
             AttributeMask request, ZRFATTR& answer);

/// Makes the name in a record's header relative to the document directory; `origin` says where it
/// counts from now. 1; 0 when it lies elsewhere and becomes a full path; -1.
int zrbfrel(ZRAPIH* api, ZRBHANDLE collection, ZRCREC& record, Flags<HeaderFlag> origin);
int zrbbfrel(ZRBOOK& book, ZRCREC& record, Flags<HeaderFlag> origin);
/// Makes a path relative to `base` when it lies below that or below its parent: 1; else 0; -1.
int zrufrel(ZRAPIH* api, std::string& path, std::string_view base);

/// Creates a temporary file in a directory. Its slot, or -1.
int zrutfnam(ZRAPIH* api, std::string_view directory, std::string& path);

/// Opens a collection's index log.
Stream zrblop(ZRAPIH* api, const ZRCFGLOC& location);

}  // namespace orvex
