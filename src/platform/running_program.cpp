#include "platform/running_program.h"

#include <atomic>

namespace goby {

namespace {

std::atomic<pid_t> running{0};
static_assert(std::atomic<pid_t>::is_always_lock_free, "read from signal handlers");

}  // namespace

void set_running_program(pid_t pid) {
    running.store(pid);
}

pid_t running_program() {
    return running.load();
}

}  // namespace goby
