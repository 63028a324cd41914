// The document calls on a remote collection. Each record given has a header.
#pragma once

#include <string>

#include "engine/store/collection.h"

namespace orvex {

Stream open_remote_document(const ZRBOOK& book, const ZRCREC& record);
int remote_document_path(const ZRBOOK& book, const ZRCREC& record, std::string& path);
int remote_document_attributes(const ZRBOOK& book, const ZRCREC& record, const ZRFILE* document,
                               AttributeMask request, ZRFATTR& answer);
int make_remote_name_relative(const ZRBOOK& book, std::string& name, Flags<HeaderFlag> origin);
Stream open_remote_log(ZRAPIH* api, const ZRCFGLOC& location);

}  // namespace orvex
