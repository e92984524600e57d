#include "platform/dos/host_temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <vector>

#include "platform/dos/dos_directory.h"

namespace goby {
namespace {

// The names in a directory, read before anything in it is removed.
std::vector<std::string> names_in(int dir_fd) {
    std::vector<std::string> names;
    const int fd = dup(dir_fd);
    if (fd < 0) return names;
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return names;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    closedir(dir);
    return names;
}

// Each directory is opened with O_NOFOLLOW below the one before, so a link put in
// place of a directory while we work is removed as a link, never entered.
void remove_at(int parent_fd, const char* name) {
    struct stat st {};
    if (fstatat(parent_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
        unlinkat(parent_fd, name, 0);
        return;
    }
    const int fd = openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    for (const std::string& child : names_in(fd)) remove_at(fd, child.c_str());
    ::close(fd);
    unlinkat(parent_fd, name, AT_REMOVEDIR);
}

}  // namespace

std::string temporary_root() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
}

std::string make_own_directory(const std::string& parent, std::string_view prefix) {
    std::string pattern =
        join_host_path(parent, std::string(prefix) + "-" + std::to_string(getpid()) + "-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

pid_t process_in_name(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix) || name.substr(prefix.size(), 1) != "-") return 0;
    name.remove_prefix(prefix.size() + 1);
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    const bool dash_follows = end != name.data() && end < name.data() + name.size() && *end == '-';
    return error == std::errc{} && dash_follows && pid > 0 ? pid : 0;
}

bool process_gone(pid_t pid) {
    return kill(pid, 0) != 0 && errno == ESRCH;
}

void remove_dead_entries(const std::string& dir,
                         const std::function<pid_t(std::string_view name)>& owner_of, Sweep sweep) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    const pid_t self = getpid();
    const uid_t user = geteuid();
    for (const std::string& name : names_in(fd)) {
        const pid_t owner = owner_of(name);
        if (owner == 0 || owner == self || !process_gone(owner)) continue;
        struct stat st {};
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != user) continue;
        if (sweep == Sweep::files && S_ISDIR(st.st_mode)) continue;
        remove_at(fd, name.c_str());
    }
    ::close(fd);
}

void remove_dead_temporaries(const std::string& dir,
                             std::initializer_list<std::string_view> prefixes) {
    remove_dead_entries(
        dir,
        [prefixes](std::string_view name) {
            for (const std::string_view prefix : prefixes) {
                if (const pid_t pid = process_in_name(name, prefix); pid != 0) return pid;
            }
            return pid_t{0};
        },
        Sweep::files_and_directories);
}

void remove_host_tree(const std::string& host_path) {
    remove_at(AT_FDCWD, host_path.c_str());
}

}  // namespace goby
