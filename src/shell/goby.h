#pragma once

#include <array>
#include <string>

#include "platform/machine.h"
#include "platform/text.h"
#include "screen/screen.h"
#include "structures/structure_store.h"

namespace goby {

// The shell's own globals.
struct ShellState {
    std::array<Text<20>, 3> cli_args{};
    int param_count = 0;
    std::string comspec;
};

// One run of the program: the machine it runs on and the state of every subsystem.
struct Goby {
    explicit Goby(Machine& m) : machine(m), screen(m) {}

    Machine& machine;
    Screen screen;
    ShellState shell;
    int archiver_index = 1;
    Text<30> archive_name;
    int sort_order = 1;
    Text<25> current_path;
    StructureState structures;
};

}  // namespace goby
