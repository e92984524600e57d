#pragma once

#include <string>

// A lock that another process of GOBY's waits for, on a file beside the one it guards:
// two runs writing one archive, two sessions handing over one list file. flock on
// ".goby-lock-NAME", made where missing, never through a link and only on a regular
// file. The holder removes the file as it lets go; a lock counts only on the file that
// stands at the name, so that a removal cannot leave two holders. No sweep removes one.
namespace goby {

// The lock file for a host path: in its directory, ".goby-lock-" and its name (a hash of
// the name when that would pass the longest name a directory takes).
std::string lock_file_of(const std::string& host_path);

class HostLock {
  public:
    enum class Try { held, busy, failed };

    HostLock() = default;
    ~HostLock() { release(); }
    HostLock(HostLock&& other) noexcept;
    HostLock& operator=(HostLock&& other) noexcept;
    HostLock(const HostLock&) = delete;
    HostLock& operator=(const HostLock&) = delete;

    // One try, never waiting. failed keeps errno: ELOOP for a link at the name, EINVAL
    // for anything but a regular file there.
    Try try_take(const std::string& lock_path);
    bool held() const { return fd_ >= 0; }
    void release();

  private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace goby
