#pragma once

#include <sys/types.h>

namespace goby {

// The outside program running now (0: none), for the terminal's signal handlers: a
// signal that ends GOBY is passed on to it, and a stop leaves the terminal to it.
// Process-wide, since a signal handler cannot reach an object.
void set_running_program(pid_t pid);
pid_t running_program();

}  // namespace goby
