#pragma once

#include <array>
#include <string>

#include "archiver/archiver_state.h"
#include "filelist/file_list.h"
#include "lists/lists_state.h"
#include "names/start_values.h"
#include "platform/terminal/machine.h"
#include "platform/text.h"
#include "screen/screen.h"
#include "settings/settings_record.h"
#include "structures/structure_store.h"

namespace goby {

// The shell's own globals.
struct ShellState {
    std::array<Text<255>, 3> cli_args{};  // held whole: the first may name a configuration
    int param_count = 0;
    Text<255> comspec;
};

// One run of the program: the machine it runs on and the state of every subsystem.
struct Goby {
    explicit Goby(Machine& m) : machine(m), screen(m) {}

    Machine& machine;
    Screen screen;
    ShellState shell;
    ArchiverState archiver;
    StartValues start_values;
    int archiver_index = 1;
    Settings settings;
    SettingsState settings_state;
    ListsState lists;
    Text<255> current_path;  // ends in "\"; held whole, shown with its start cut
    FileListState files;
    StructureState structures;
};

}  // namespace goby
