#pragma once

#include <string>
#include <string_view>

namespace goby {

struct Screen;
struct FileListState;
struct StructureState;

// Row 4's "Current path: " field, the path's start cut when it does not fit.
void show_current_path(Screen& screen, std::string_view path);

// F4: a path chosen in the active structure's browser while structures are on,
// otherwise typed; the directory read into the file list and its first page shown.
// Gives the path to show from now on (ending in "\"), the old one when nothing
// changed. The path is held whole however long it is.
std::string change_directory(Screen& screen, FileListState& files, StructureState& structures,
                             std::string_view current_path);

}  // namespace goby
