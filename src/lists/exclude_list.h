#pragma once

#include <string>
#include <string_view>

#include "lists/lists_state.h"

namespace goby {

struct Screen;
struct SearchPlaces;

// Fills entries from 1 on with the file's non-empty lines, upper-cased and whole, at
// most 20; the entries after the last one read keep what they held. At start (and
// after a configuration load) GBXL names the file; a name that is a set variable
// stands for its value; no name is GOBY.EXL. Gives the name used: the found full
// name for a wildcard, the empty text when a wildcard matched nothing (nothing read).
std::string load_exclude_list(Screen& screen, ExcludeList& exclude_list,
                              std::string_view current_path, bool at_start, std::string_view name);

// Writes the non-empty entries in order, one CR LF line each, replacing the old file
// only once all of it is on disk; false (after the creation message) when the file
// could not be created or written.
bool write_exclude_file(Screen& screen, const ExcludeList& exclude_list,
                        std::string_view file_name);

// The name of the temporary exclude file with that number: LUMA0000.EXL and on.
std::string temporary_exclude_name(int number);

// Writes the entries as write_exclude_file does, into a new temporary exclude file
// under the first of its names that no file holds yet (created exclusively), and sets
// file_name to it. False (after the creation message, file_name the name tried last)
// when none could be written; nothing is then left behind.
bool write_temporary_exclude_file(Screen& screen, const ExcludeList& exclude_list,
                                  std::string& file_name);

// Ctrl-F7: asks for a file and loads it; gives the new exclude file name, the answer
// as typed when the load found a file to take, otherwise exclude_file_name.
std::string ask_load_exclude_list(Screen& screen, ExcludeList& exclude_list,
                                  std::string_view current_path,
                                  std::string_view exclude_file_name);

// Ctrl-F8: the twenty entries in their window, edited one by one until Esc.
void edit_exclude_list(Screen& screen, ExcludeList& exclude_list, std::string_view current_path);

// Ctrl-F9: asks for the file to write, offering exclude_file_name, and writes the
// list there; gives the new exclude file name. One blank switches the file off.
std::string ask_save_exclude_list(Screen& screen, const ExcludeList& exclude_list,
                                  const SearchPlaces& places, std::string_view exclude_file_name);

}  // namespace goby
