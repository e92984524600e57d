#pragma once

#include <optional>
#include <string>

#include "platform/dos/host_lock.h"

// Two runs that write one archive at once each replace it with their own result, and
// the slower drops what the faster added, whose originals a move has deleted. A run
// that writes an archive holds this lock from before it reads the old archive until
// its result is in place and its originals are gone.
namespace goby::archivers {

// How long a run without a terminal waits for another: GOBY_LOCK_WAIT seconds, 600
// when unset or not a number.
int lock_wait_seconds();

// Locks the archive whose target is target (a lock file beside it), waiting while
// another run holds it, with a line on the output that says so (program: the name
// lines begin with). On a terminal the wait lasts until the user ends it; without one
// it ends after lock_wait_seconds(). None when the lock could not be had: a line says
// why, and a signal that came while waiting is left for the program to end by.
std::optional<HostLock> lock_archive(const std::string& program, const std::string& archive,
                                     const std::string& target);

}  // namespace goby::archivers
