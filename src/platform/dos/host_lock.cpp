#include "platform/dos/host_lock.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <utility>

namespace goby {
namespace {

constexpr std::string_view lock_prefix = ".goby-lock-";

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

// Whether the file fd has open is the one standing at path.
bool stands_at(int fd, const std::string& path) {
    struct stat held {
    }, standing{};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &standing) == 0 &&
           held.st_dev == standing.st_dev && held.st_ino == standing.st_ino;
}

}  // namespace

std::string lock_file_of(const std::string& host_path) {
    const std::size_t slash = host_path.rfind('/');
    const std::string directory =
        slash == std::string::npos ? std::string(".") : host_path.substr(0, slash);
    const std::string name = host_path.substr(slash == std::string::npos ? 0 : slash + 1);
    std::string leaf = std::string(lock_prefix) + name;
    if (leaf.size() > NAME_MAX) leaf = std::string(lock_prefix) + hashed(name);
    return directory + "/" + leaf;
}

HostLock::HostLock(HostLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

HostLock& HostLock::operator=(HostLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

HostLock::Try HostLock::try_take(const std::string& lock_path) {
    if (held()) return Try::held;
    // The last holder may have removed the file it locked, and another made a new one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Written to, NFS takes the lock; read only, another user's lock file serves too.
        constexpr int flags = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        int fd = ::open(lock_path.c_str(), O_RDWR | flags, 0644);
        if (fd < 0 && errno == EACCES) fd = ::open(lock_path.c_str(), O_RDONLY | flags, 0644);
        if (fd < 0) return Try::failed;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            errno = EINVAL;
            return Try::failed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return error == EWOULDBLOCK ? Try::busy : Try::failed;
        }
        if (stands_at(fd, lock_path)) {
            fd_ = fd;
            path_ = lock_path;
            return Try::held;
        }
        ::close(fd);
    }
    return Try::busy;
}

// The file goes while it is still locked, so that whoever opened it before sees that
// it is gone once it has the lock.
void HostLock::release() {
    if (fd_ < 0) return;
    if (stands_at(fd_, path_)) ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
    path_.clear();
}

}  // namespace goby
