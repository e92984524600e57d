#pragma once

#include <string>
#include <string_view>

#include "filelist/file_list.h"
#include "lists/lists_state.h"
#include "platform/text.h"

namespace goby {

struct Screen;
struct SearchPlaces;
struct ArchiverState;

inline constexpr std::string_view proposed_list_name = "GOBY.MRK";

// F5: asks for the list file's name, proposing mark_list_name (GOBY.MRK in
// current_path when there is none), and writes the list file there. Gives what
// mark_list_name becomes: the name written, or after Esc the name proposed.
std::string save_mark_list(Screen& screen, const FileListState& files, ListsState& lists,
                           std::string_view current_path);

// F6: asks for a list file and adds its names to the mark list, passing over those
// the list holds already. Gives the full name of the file when all of it was taken
// in, otherwise (cancelled, not found, the mark list full, a line too long for a mark,
// a read error) the empty text, so that no later write replaces the file with less
// than it held.
std::string load_mark_list(Screen& screen, FileListState& files, const SearchPlaces& places);

// F7: the wildcards, then the marks, 40 lines to a screen.
void view_mark_list(Screen& screen, const FileListState& files);

// Alt-F7: writes the list file, runs the editor (or the command processor) on it and
// makes the mark list what the file then holds. LUMA.MRK is deleted afterwards; a
// named list stays. Nothing runs when the file cannot be written.
void edit_mark_list(Screen& screen, ArchiverState& archiver, FileListState& files,
                    ListsState& lists, std::string_view current_path,
                    std::string_view editor_global, std::string_view comspec);

// Alt-F8: asks for the editor; the name found becomes editor_global and the settings
// record's editor_name, unless it does not fit that field.
void ask_editor_name(Screen& screen, const SearchPlaces& places, Text<255>& editor_global,
                     Text<25>& editor_name);

}  // namespace goby
