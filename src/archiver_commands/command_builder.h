#pragma once

#include <string>
#include <string_view>

#include "settings/settings_record.h"

namespace goby {

class Dos;

// Everything the archiver's parameter line is made of besides the settings record and
// the environment.
struct CommandInput {
    const Settings& settings;
    int archiver_index = 1;
    std::string_view editor_global;  // "%ENV" puts the builder in the environment mode
    std::string_view exclude_file;   // the file the exclude switch names
    // " @LUMA.MRK" from the menus, "@LIST.MRK" from the command line; left out while
    // the view switch is on, since a listing takes no list file.
    std::string_view list_argument;
};

// "-" for ZIP and PAK; the other archivers take their switches bare.
std::string_view switch_prefix(int archiver_index);

// Takes the place of every option switch when a move is asked for.
std::string move_switch(const Settings& settings, int archiver_index);
// Takes the place of everything gathered before it, a move switch included.
std::string view_switch(const Settings& settings, int archiver_index);
// The option 16 switch, when the line holds one, is replaced by the exclude-list switch.
std::string exclude_switch(std::string_view line, std::string_view exclude_file);

// ZIP only: option 16, or GBXL set while the editor setting names a variable.
bool exclude_switch_on(const Dos& dos, const Settings& settings, int archiver_index,
                       std::string_view editor_global);
// The exclude file the switch names: GBXL in the environment mode, the variable
// exclude_file_name names, exclude_file_name itself, or GOBY.EXL.
std::string exclude_file_for(const Dos& dos, std::string_view editor_global,
                             std::string_view exclude_file_name);

// Whether the line asks the archiver to recurse into subdirectories: ZIP's and LZH's
// "Recurse subdirectories", unless a move or view switch takes the options' place.
bool line_recurses(const Settings& settings, int archiver_index);
// The parameter line, whole: a line past 255 characters is the caller's to refuse.
std::string build_command(const Dos& dos, const CommandInput& input);

}  // namespace goby
