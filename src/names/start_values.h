#pragma once

#include "platform/text.h"

namespace goby {

class Dos;

// What the environment and the drive said at start, read once.
struct StartValues {
    Text<255> start_search_path;  // PATH, empty when it is not set
    Text<80> start_directory;     // current directory of the current drive, "C:\WORK" or "C:\"
};

StartValues read_start_values(const Dos& dos);

// Drive 0 (the current drive) always; any other when it reports 2 bytes or more free.
bool drive_usable(const Dos& dos, int drive);

}  // namespace goby
