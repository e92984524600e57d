#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

namespace goby::test_limits {

// Runs work in a child process that an alarm ends after limit_s seconds, so that a
// call that would wait for ever fails its test instead of holding the suite. True
// when work ended in time and gave true.
inline bool finishes_within(unsigned limit_s, const std::function<bool()>& work) {
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        alarm(limit_s);
        _exit(work() ? 0 : 1);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace goby::test_limits
