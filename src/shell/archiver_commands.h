#pragma once

#include "archiver_commands/archiver_session.h"

namespace goby {

struct Goby;

// The part of the session the archiver commands work on.
ArchiverSession archiver_session(Goby& goby);

// F9: the build and the run; level 1 comes back with the archive line, which a name
// typed at the question may have changed.
void run_archive_command(Goby& goby);
// F10: the archive name asked for, level 1 back and the archive line shown.
void archive_name_command(Goby& goby);

}  // namespace goby
