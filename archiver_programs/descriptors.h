#pragma once

#include <unistd.h>

#include <string_view>

// Host descriptors as the programs hold them: closed on every way out, and written
// whole.
namespace goby::archivers {

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_;
};

// False when the bytes could not all be written.
bool write_all(int fd, std::string_view bytes);

}  // namespace goby::archivers
