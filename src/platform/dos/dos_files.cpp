#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/dos/dos.h"
#include "platform/dos/dos_save.h"
#include "platform/dos/host_temporaries.h"
#include "platform/dos/regular_file.h"
#include "platform/text.h"

namespace goby {
namespace {

constexpr std::size_t read_chunk = 16384;

DosResult not_open() {
    return DosResult{dos_invalid_handle, "file not open"};
}

std::string parent_of(const std::string& host_path) {
    const auto slash = host_path.rfind('/');
    return slash == 0 ? "/" : host_path.substr(0, slash);
}

DosResult name_taken() {
    return DosResult{dos_file_exists, "file exists"};
}

}  // namespace

DosFile::DosFile(DosFile&& other) noexcept {
    *this = std::move(other);
}

DosFile& DosFile::operator=(DosFile&& other) noexcept {
    if (this != &other) {
        discard();
        fd_ = std::exchange(other.fd_, -1);
        writable_ = other.writable_;
        failed_ = other.failed_;
        temp_path_ = std::move(other.temp_path_);
        target_path_ = std::move(other.target_path_);
        buffer_ = std::move(other.buffer_);
        buffer_pos_ = other.buffer_pos_;
        other.temp_path_.clear();
        other.buffer_.clear();
        other.buffer_pos_ = 0;
    }
    return *this;
}

DosFile::~DosFile() {
    discard();
}

void DosFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_path_.empty()) remove_own_temporary(temp_path_);
    fd_ = -1;
    writable_ = false;
    failed_ = false;
    temp_path_.clear();
    target_path_.clear();
    buffer_.clear();
    buffer_pos_ = 0;
}

DosResult Dos::create(std::string_view name, DosFile& file, Creation how) {
    file.discard();
    Resolved resolved;
    if (const int code = resolve(name, resolved); code != dos_ok) return DosResult{code, {}};
    if (resolved.leaf.empty()) return DosResult{dos_access_denied, "is a directory"};
    if (how == Creation::fresh) {
        // The host name behind a DOS name that is taken exists: O_EXCL refuses it, and
        // a dangling link too, which the DOS view does not show.
        const int fd =
            ::open(resolved.host().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) return errno == EEXIST ? name_taken() : errno_result(errno);
        file.fd_ = fd;
        file.writable_ = true;
        return {};
    }
    // An existing DOS name writes the host file behind it, under its own host name.
    std::string target = resolved.host();
    struct stat old {};
    bool exists = false;
    if (how == Creation::own_temporary) {
        exists = lstat(target.c_str(), &old) == 0;
        if (exists && !S_ISREG(old.st_mode))
            return DosResult{dos_access_denied, "not a regular file"};
    } else if (auto followed = link_target(target)) {
        target = std::move(*followed);
        exists = stat(target.c_str(), &old) == 0;
    } else {
        return DosResult{dos_access_denied, "a link in a shared directory, not followed"};
    }
    const bool replace_safely = how != Creation::direct;
    if (exists && S_ISDIR(old.st_mode)) return DosResult{dos_access_denied, "is a directory"};
    // The read-only attribute refuses an overwrite, as in DOS, whoever runs the program.
    if (exists && S_ISREG(old.st_mode) && (old.st_mode & 0222) == 0)
        return DosResult{dos_access_denied, "read-only file"};
    if (!replace_safely || (exists && !S_ISREG(old.st_mode))) {
        // A FIFO without a reader must not stall the program: no wait for one.
        const int special = exists && !S_ISREG(old.st_mode) ? O_NONBLOCK : 0;
        const int fd =
            ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | special, 0666);
        if (fd < 0) return errno_result(errno);
        if (special != 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        file.fd_ = fd;
        file.writable_ = true;
        return {};
    }
    std::string temp;
    remove_dead_temporaries();
    const int fd = create_temporary(parent_of(target), temp_counter_, temp);
    if (fd < 0) return errno_result(errno);
    if (exists) fchmod(fd, old.st_mode & 07777);
    file.fd_ = fd;
    file.writable_ = true;
    file.temp_path_ = temp;
    file.target_path_ = target;
    return {};
}

DosResult Dos::open(std::string_view name, DosFile& file) {
    file.discard();
    Resolved resolved;
    if (const int code = resolve(name, resolved); code != dos_ok) return DosResult{code, {}};
    if (resolved.host_leaf.empty()) return DosResult{dos_file_not_found, {}};
    // Only ordinary files: a FIFO or a device must never stall the program.
    const int fd = open_regular_file(resolved.host());
    if (fd < 0 && errno == EINVAL) return DosResult{dos_access_denied, "not an ordinary file"};
    if (fd < 0) return errno_result(errno);
    file.fd_ = fd;
    return {};
}

DosResult Dos::fill_buffer(DosFile& file) {
    file.buffer_.resize(read_chunk);
    file.buffer_pos_ = 0;
    ssize_t got = 0;
    do {
        got = ::read(file.fd_, file.buffer_.data(), file.buffer_.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        const int error = errno;
        file.buffer_.clear();
        return errno_result(error);
    }
    file.buffer_.resize(static_cast<std::size_t>(got));
    return {};
}

bool Dos::at_end(DosFile& file) {
    if (!file.is_open()) return true;
    if (file.buffer_pos_ < file.buffer_.size()) return false;
    return !fill_buffer(file).ok() || file.buffer_.empty();
}

DosResult Dos::read_line(DosFile& file, std::string& line) {
    line.clear();
    if (!file.is_open()) return not_open();
    std::size_t total = 0;
    char last = 0;
    while (true) {
        if (file.buffer_pos_ == file.buffer_.size()) {
            if (DosResult result = fill_buffer(file); !result.ok()) return result;
            if (file.buffer_.empty()) break;
        }
        const auto begin = file.buffer_.begin() + static_cast<std::ptrdiff_t>(file.buffer_pos_);
        const auto newline = std::find(begin, file.buffer_.end(), '\n');
        const auto count = static_cast<std::size_t>(newline - begin);
        // One character more than a line holds: it may be the CR before the LF.
        const std::size_t room =
            list_line_capacity + 1 - std::min(line.size(), list_line_capacity + 1);
        line.append(begin, begin + static_cast<std::ptrdiff_t>(std::min(count, room)));
        if (count > 0) last = static_cast<char>(*(newline - 1));
        total += count;
        file.buffer_pos_ += count;
        if (newline != file.buffer_.end()) {
            ++file.buffer_pos_;
            break;
        }
    }
    const bool ends_in_cr = last == '\r';
    if (ends_in_cr && total == line.size()) line.pop_back();
    if (total - (ends_in_cr ? 1 : 0) <= list_line_capacity) return {};
    line.resize(list_line_capacity);
    return DosResult{dos_invalid_data, "line too long"};
}

DosResult Dos::write_bytes(DosFile& file, std::span<const std::uint8_t> bytes) {
    if (!file.is_open()) return not_open();
    if (!file.writable_) return DosResult{dos_access_denied, "file not open for writing"};
    while (!bytes.empty()) {
        const ssize_t put = ::write(file.fd_, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            file.failed_ = true;
            return errno_result(put < 0 ? errno : ENOSPC);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(put));
    }
    return {};
}

DosResult Dos::write_line(DosFile& file, std::string_view line) {
    std::string bytes(line);
    bytes += "\r\n";
    return write_bytes(
        file, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

DosResult Dos::read_record(DosFile& file, std::span<std::uint8_t> record) {
    if (!file.is_open()) return not_open();
    std::size_t done = 0;
    while (done < record.size()) {
        if (file.buffer_pos_ == file.buffer_.size()) {
            if (DosResult result = fill_buffer(file); !result.ok()) return result;
            if (file.buffer_.empty()) return DosResult{dos_read_fault, "unexpected end of file"};
        }
        const std::size_t count =
            std::min(record.size() - done, file.buffer_.size() - file.buffer_pos_);
        std::copy_n(file.buffer_.begin() + static_cast<std::ptrdiff_t>(file.buffer_pos_), count,
                    record.begin() + static_cast<std::ptrdiff_t>(done));
        file.buffer_pos_ += count;
        done += count;
    }
    return {};
}

DosResult Dos::write_record(DosFile& file, std::span<const std::uint8_t> record) {
    return write_bytes(file, record);
}

// A safe replacement takes the old file's place only when every byte reached the disk;
// otherwise the old file stays as it was.
DosResult Dos::close(DosFile& file) {
    if (!file.is_open()) return not_open();
    DosResult result;
    if (!file.temp_path_.empty()) {
        if (file.failed_) {
            result = DosResult{dos_write_fault, "write failed; the old file is kept"};
        } else {
            // The temporary is gone either way: renamed, or removed on failure.
            const int error = commit_temporary(std::exchange(file.fd_, -1), file.temp_path_,
                                               file.target_path_, save_steps_);
            if (error != 0) result = errno_result(error);
            file.temp_path_.clear();
        }
    } else if (::close(std::exchange(file.fd_, -1)) != 0) {
        result = errno_result(errno);
    }
    file.discard();
    return result;
}

DosResult Dos::erase(std::string_view name) {
    Resolved resolved;
    if (const int code = resolve(name, resolved); code != dos_ok) return DosResult{code, {}};
    if (resolved.host_leaf.empty()) return DosResult{dos_file_not_found, {}};
    const std::string path = resolved.host();
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return DosResult{dos_access_denied, "is a directory"};
    if (unlink(path.c_str()) != 0) return errno_result(errno);
    return {};
}

}  // namespace goby
