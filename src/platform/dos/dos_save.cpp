#include "platform/dos/dos_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>

#include "platform/dos/dos_directory.h"
#include "platform/dos/host_temporaries.h"

namespace goby {
namespace {

constexpr std::string_view temporary_prefix = ".goby-", temporary_suffix = ".tmp";

bool all_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The process that made a temporary of ours; 0 when the name is not one.
pid_t owner_of(std::string_view host_name) {
    if (!host_name.starts_with(temporary_prefix) || !host_name.ends_with(temporary_suffix))
        return 0;
    host_name.remove_prefix(temporary_prefix.size());
    host_name.remove_suffix(temporary_suffix.size());
    const auto dash = host_name.find('-');
    if (dash == std::string_view::npos || !all_digits(host_name.substr(0, dash)) ||
        !all_digits(host_name.substr(dash + 1)))
        return 0;
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(host_name.data(), host_name.data() + dash, pid);
    return error == std::errc{} && pid > 0 ? pid : 0;
}

}  // namespace

bool link_may_be_followed(mode_t dir_mode, uid_t dir_owner, uid_t link_owner, uid_t user) {
    const bool shared = (dir_mode & S_ISVTX) != 0 && (dir_mode & S_IWOTH) != 0;
    return !shared || link_owner == user || link_owner == dir_owner;
}

std::optional<std::string> link_target(const std::string& host_path) {
    constexpr int max_links = 40;  // as the kernel follows at most
    std::string path = host_path;
    for (int hop = 0; hop < max_links; ++hop) {
        struct stat link {};
        if (lstat(path.c_str(), &link) != 0) return host_path;
        if (!S_ISLNK(link.st_mode)) return path;
        const auto slash = path.rfind('/');
        const std::string parent = slash == std::string::npos ? "."
                                   : slash == 0               ? "/"
                                                              : path.substr(0, slash);
        struct stat dir {};
        if (stat(parent.c_str(), &dir) != 0 ||
            !link_may_be_followed(dir.st_mode, dir.st_uid, link.st_uid, geteuid()))
            return std::nullopt;
        char text[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), text, sizeof text);
        if (length <= 0 || length == sizeof text) return std::nullopt;
        const std::string_view to(text, static_cast<std::size_t>(length));
        path = to.starts_with('/') ? std::string(to) : join_host_path(parent, to);
    }
    return host_path;
}

SaveSteps SaveSteps::of_host() {
    return SaveSteps{[](int fd) { return ::fsync(fd); },
                     [](const char* from, const char* to) { return ::rename(from, to); }};
}

bool is_own_temporary(std::string_view host_name) {
    return owner_of(host_name) != 0;
}

int create_temporary(const std::string& host_dir, unsigned& counter, std::string& temp_path) {
    const std::string stem = host_dir + (host_dir.ends_with('/') ? "" : "/") +
                             std::string(temporary_prefix) + std::to_string(getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_path = stem + std::to_string(++counter) + std::string(temporary_suffix);
        const int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        struct stat made {};
        if (fd >= 0 && fstat(fd, &made) == 0)
            record_own_temporary(TemporaryRecords::of_process(), temp_path, made);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

int commit_temporary(int fd, const std::string& temp_path, const std::string& target_path,
                     const SaveSteps& steps) {
    int error = 0;
    struct stat made {};
    const bool known = fstat(fd, &made) == 0;
    if (steps.sync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && steps.rename(temp_path.c_str(), target_path.c_str()) != 0) error = errno;
    if (error != 0) unlink(temp_path.c_str());
    if (known) forget_own_temporary(TemporaryRecords::of_process(), made);
    return error;
}

int save_host_file(const std::string& host_path, std::string_view content, const SaveSteps& steps,
                   unsigned& counter) {
    const auto slash = host_path.rfind('/');
    const std::string dir = slash == 0 ? "/" : host_path.substr(0, slash);
    const bool replacing = access(host_path.c_str(), F_OK) == 0;
    std::string temp;
    const int fd = create_temporary(dir, counter, temp);
    if (fd < 0) return errno;
    while (!content.empty()) {
        const ssize_t put = ::write(fd, content.data(), content.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            const int error = put < 0 ? errno : ENOSPC;
            ::close(fd);
            remove_own_temporary(temp);
            return error;
        }
        content.remove_prefix(static_cast<std::size_t>(put));
    }
    if (replacing) return commit_temporary(fd, temp, host_path, steps);
    const SaveSteps no_sync{[](int) { return 0; }, steps.rename};
    return commit_temporary(fd, temp, host_path, no_sync);
}

}  // namespace goby
