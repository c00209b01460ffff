#pragma once

#include <string>

#include "document/file/Save_way.h"

struct TDump_document;

// TDump_document::Save_file, which also tells through `in_place` why the file was written
// in place: None where a new file replaced it (or was made where the name was free), or
// where the save failed before it knew.
bool Save_file_into(const TDump_document& document, const std::string& path, In_place_reason& in_place);
