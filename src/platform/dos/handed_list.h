#pragma once

#include <sys/types.h>

#include <string>

#include "platform/dos/host_lock.h"

// The list file a run hands over (LUMA.MRK, or a list F9 rewrites) has a name that
// every session in its directory writes: a run must get the list its own session
// wrote, and a session removes only the file it wrote.
namespace goby {

struct HandedList {
    HostLock lock;
    std::string host_path;
    bool written = false;  // dev and ino are the file this session wrote
    dev_t dev = 0;
    ino_t ino = 0;
};

// Async-signal-safe. A signal that ends GOBY during a run removes the temporary list
// it wrote, when it is still that file. remove_on_fatal_signal names it (a later call
// replaces it), forget_on_fatal_signal lets it be.
void remove_on_fatal_signal(const std::string& host_path, dev_t dev, ino_t ino);
void forget_on_fatal_signal();
void remove_handed_list_now();

}  // namespace goby
