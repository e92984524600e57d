#pragma once

#include <string>
#include <vector>

#include "archiver/archiver_table.h"
#include "lists/lists_state.h"
#include "platform/terminal/headless_machine.h"
#include "screen/screen.h"
#include "settings/settings_menu.h"
#include "structures/drive_structure.h"
#include "structures/structure_store.h"

namespace goby::test_menu {

// The settings menu on a fresh headless machine; C: is the machine's own scratch
// directory, which is also the start directory and the current path.
struct MenuBench {
    HeadlessMachine machine;
    Screen screen{machine};
    Settings settings;
    SettingsState state;
    ListsState lists;
    StructureState structures;
    int archiver_index = archiver_zip;

    MenuBench() {
        init_screen(screen);
        machine.set_text_mode();
    }

    // Runs the menu over the keys and gives its result; the menu's screen stays.
    bool run(const std::vector<KeyPress>& keys) {
        for (const KeyPress& key : keys) machine.push_key(key);
        SettingsMenuContext menu{{screen, settings, state, lists, structures, "C:\\", "C:\\"},
                                 archiver_index,
                                 search_places(structures, machine.dos(), "C:\\")};
        return run_settings_menu(menu);
    }

    std::string host(const std::string& name) const { return machine.scratch_root() + "/" + name; }
};

}  // namespace goby::test_menu
