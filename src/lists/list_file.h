#pragma once

#include <string>
#include <string_view>

#include "filelist/file_list.h"
#include "lists/lists_state.h"

namespace goby {

struct Screen;

inline constexpr std::string_view temporary_list_name = "LUMA.MRK";

// Writes the marks, then the wildcards, one CR LF line each, to mark_list_name or
// LUMA.MRK, replacing the old file only once the whole list is on disk. Gives the
// archiver argument " @" and the name, or the empty text (after the message) when
// the file could not be created or written.
std::string write_list_file(Screen& screen, const FileListState& files, ListsState& lists);

// "Error in creation of: " and the name in the message box, held by the tone.
void show_creation_error(Screen& screen, std::string_view name);

}  // namespace goby
