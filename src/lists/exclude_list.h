#pragma once

#include <string_view>

#include "lists/lists_state.h"

namespace goby {

struct Screen;

// Writes the non-empty entries in order, one CR LF line each, replacing the old file
// only once all of it is on disk; false (after the creation message) when the file
// could not be created or written.
bool write_exclude_file(Screen& screen, const ExcludeList& exclude_list, std::string_view file_name);

}  // namespace goby
