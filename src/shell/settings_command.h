#pragma once

namespace goby {

struct Goby;

// F3: the settings menu of the current archiver over the saved main screen, then the
// main screen back with its archive line redrawn; when the menu was left with F9, the
// archiver is built and run as F9 on the main screen does.
void settings_command(Goby& goby);

}  // namespace goby
