#pragma once

namespace goby {

struct Goby;

// F3: the settings menu of the current archiver over the saved main screen. Gives
// whether the dispatch is to restore level 1: false when the menu was left with
// Esc, for then the main screen is already back with the archive line redrawn.
bool settings_command(Goby& goby);

}  // namespace goby
