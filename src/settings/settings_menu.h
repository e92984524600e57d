#pragma once

#include "names/search.h"
#include "settings/configuration.h"
#include "settings/settings_record.h"

namespace goby {

// What the settings menu works on: the screen, the record and the settings state with
// the menu's bar, and what F7 and F8 reach (the configuration); the global archiver,
// which F7 changes; the places a typed editor or archiver program is looked for.
struct SettingsMenuContext {
    ConfigurationContext configuration;
    int& archiver_index;
    SearchPlaces places;
};

// The full-screen settings of the current archiver, changed in place until Esc
// (false) or F9 (true: the caller is to build and run the archiver). The caller has
// saved the main screen; the menu leaves its own screen showing.
bool run_settings_menu(SettingsMenuContext& menu);

// What Enter does on row 1..12 of the right column; false for a row that has no
// setting under the archiver.
bool change_right_column(Settings& settings, int archiver_index, int row);

}  // namespace goby
