#include "archiver_programs/archive_lock.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "archiver_programs/held_signals.h"
#include "archiver_programs/visible_text.h"

namespace goby::archivers {
namespace {

constexpr int default_wait_seconds = 600;
constexpr long poll_ns = 50000000;

void complain(const std::string& program, const std::string& text) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", program.c_str(), text.c_str());
}

double seconds_now() {
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

int lock_wait_seconds() {
    const char* text = std::getenv("GOBY_LOCK_WAIT");
    if (text == nullptr) return default_wait_seconds;
    const std::string_view value(text);
    int seconds = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    if (error != std::errc{} || end != value.data() + value.size() || seconds < 0)
        return default_wait_seconds;
    return seconds;
}

std::optional<HostLock> lock_archive(const std::string& program, const std::string& archive,
                                     const std::string& target) {
    const std::string path = lock_file_of(target);
    const bool terminal = ::isatty(STDIN_FILENO) == 1;
    const int wait_seconds = lock_wait_seconds();
    const double give_up_at = seconds_now() + wait_seconds;
    HostLock lock;
    bool said = false;
    // A blocking flock would be restarted after a held signal, and wait on.
    for (HostLock::Try got = lock.try_take(path); got != HostLock::Try::held;
         got = lock.try_take(path)) {
        if (got == HostLock::Try::failed) {
            const std::string why = errno == ELOOP    ? "a link stands at its name"
                                    : errno == EINVAL ? "not a regular file"
                                                      : std::strerror(errno);
            complain(program, "Cannot lock " + visible_text(archive) + " (" + visible_text(path) +
                                  ": " + why + "); nothing done");
            return std::nullopt;
        }
        if (!said) {
            std::printf("%s: waiting for another run on %s\n", program.c_str(),
                        visible_text(archive).c_str());
            std::fflush(stdout);
            said = true;
        }
        if (HeldSignals::received() != 0) return std::nullopt;
        if (!terminal && seconds_now() >= give_up_at) {
            complain(program, "Another run on " + visible_text(archive) + " still holds it after " +
                                  std::to_string(wait_seconds) + " seconds; nothing done");
            return std::nullopt;
        }
        const struct timespec pause = {0, poll_ns};
        ::nanosleep(&pause, nullptr);
    }
    return lock;
}

}  // namespace goby::archivers
