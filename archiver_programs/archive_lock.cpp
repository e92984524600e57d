#include "archiver_programs/archive_lock.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <utility>

#include "archiver_programs/held_signals.h"
#include "archiver_programs/names.h"
#include "archiver_programs/visible_text.h"
#include "platform/dos/dos_directory.h"

namespace goby::archivers {
namespace {

constexpr std::string_view lock_prefix = ".goby-lock-";
constexpr int default_wait_seconds = 600;

std::string hashed(std::string_view name) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

void complain(const std::string& program, const std::string& text) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", program.c_str(), text.c_str());
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

double seconds_now() {
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The lock file as it stands: made where missing, never through a link, and only a
// regular file. -1 when it cannot be had, after a line that says why.
int open_lock_file(const std::string& program, const std::string& archive,
                   const std::string& path) {
    const int fd =
        ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        const std::string why = errno == ELOOP ? "a link stands at its name" : std::strerror(errno);
        complain(program, "Cannot lock " + visible_text(archive) + " (" + visible_text(path) +
                              ": " + why + "); nothing done");
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        complain(program, "Cannot lock " + visible_text(archive) + " (" + visible_text(path) +
                              ": not a regular file); nothing done");
        return -1;
    }
    return fd;
}

}  // namespace

std::string lock_file_of(const std::string& target) {
    const std::string name = base_name(target);
    const std::string leaf = std::string(lock_prefix) + name;
    return join_host_path(directory_of(target),
                          leaf.size() <= NAME_MAX ? leaf : std::string(lock_prefix) + hashed(name));
}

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

std::optional<ArchiveLock> ArchiveLock::take(const std::string& program, const std::string& archive,
                                             const std::string& target) {
    const std::string path = lock_file_of(target);
    const bool terminal = ::isatty(STDIN_FILENO) == 1;
    const double give_up_at = seconds_now() + lock_wait_seconds();
    bool said = false;
    while (true) {
        const int fd = open_lock_file(program, archive, path);
        if (fd < 0) return std::nullopt;
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const bool busy = errno == EWOULDBLOCK;
            const std::string why = busy ? "" : std::strerror(errno);
            if (busy && !said) {
                std::printf("%s: waiting for another run on %s\n", program.c_str(),
                            visible_text(archive).c_str());
                std::fflush(stdout);
                said = true;
            }
            if (!busy || HeldSignals::received() != 0 ||
                (!terminal && seconds_now() >= give_up_at)) {
                ::close(fd);
                if (!busy)
                    complain(program, "Cannot lock " + visible_text(archive) + ": " + why +
                                          "; nothing done");
                else if (HeldSignals::received() == 0)
                    complain(program,
                             "Another run on " + visible_text(archive) + " still holds it after " +
                                 std::to_string(lock_wait_seconds()) + " seconds; nothing done");
                return std::nullopt;
            }
            // A blocking flock would be restarted after a held signal, and wait on.
            const struct timespec pause = {0, 50000000};
            ::nanosleep(&pause, nullptr);
        }
        // The run before may have removed the file it locked, and another made a new
        // one: the lock counts only on the file that stands at the name.
        struct stat held {
        }, standing{};
        if (::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &standing) == 0 &&
            same_file(held, standing))
            return ArchiveLock(fd, path);
        ::close(fd);
    }
}

ArchiveLock::ArchiveLock(ArchiveLock&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)) {
    other.fd_ = -1;
}

ArchiveLock& ArchiveLock::operator=(ArchiveLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

ArchiveLock::~ArchiveLock() {
    release();
}

// The file goes while it is still locked, so that no run waits on one that is gone
// without seeing so.
void ArchiveLock::release() {
    if (fd_ < 0) return;
    struct stat held {
    }, standing{};
    if (::fstat(fd_, &held) == 0 && ::lstat(path_.c_str(), &standing) == 0 &&
        same_file(held, standing))
        ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
}

}  // namespace goby::archivers
