#pragma once

#include <optional>
#include <string>

// Two runs that write one archive at once each replace it with their own result, and
// the slower drops what the faster added, whose originals a move has deleted. A run
// that writes an archive holds this lock from before it reads the old archive until
// its result is in place and its originals are gone.
namespace goby::archivers {

// The lock file beside the archive's target: ".goby-lock-" and its name (a hash of the
// name when that would be too long). No sweep takes it; the run holding it removes it.
std::string lock_file_of(const std::string& target);

// How long a run without a terminal waits for another: GOBY_LOCK_WAIT seconds, 600
// when unset or not a number.
int lock_wait_seconds();

class ArchiveLock {
  public:
    // Locks the archive whose target is target, waiting for another run while it holds
    // it, with a line on the output that says so (program: the name lines begin with).
    // On a terminal the wait lasts until the user ends it; without one it ends after
    // lock_wait_seconds(). None when the lock could not be had: a line says why, and a
    // signal that came while waiting is left for the program to end by.
    static std::optional<ArchiveLock> take(const std::string& program, const std::string& archive,
                                           const std::string& target);

    ~ArchiveLock();
    ArchiveLock(ArchiveLock&& other) noexcept;
    ArchiveLock& operator=(ArchiveLock&& other) noexcept;
    ArchiveLock(const ArchiveLock&) = delete;
    ArchiveLock& operator=(const ArchiveLock&) = delete;

  private:
    ArchiveLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    void release();
    int fd_ = -1;
    std::string path_;
};

}  // namespace goby::archivers
