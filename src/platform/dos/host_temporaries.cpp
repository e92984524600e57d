#include "platform/dos/host_temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/dos/dos_alias_store.h"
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

std::string read_small(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return {};
    std::string text(4096, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t count = ::read(fd, text.data() + got, text.size() - got);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        got += static_cast<std::size_t>(count);
    }
    ::close(fd);
    text.resize(got);
    return text;
}

// This boot's id, its dashes and line end dropped; empty without /proc.
std::string boot_id() {
    std::string id;
    for (const char c : read_small("/proc/sys/kernel/random/boot_id"))
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) id += c;
    return id;
}

enum class Liveness { alive, gone, unknown };

// When the process started, in clock ticks since boot (field 22 of its stat, counted
// after the name, which may hold anything but ends at the last ')').
std::optional<unsigned long long> start_time_of(pid_t pid) {
    const std::string text = read_small("/proc/" + std::to_string(pid) + "/stat");
    std::size_t at = text.rfind(')');
    if (at == std::string::npos) return std::nullopt;
    for (int field = 2; field < 22; ++field) {
        at = text.find(' ', at + 1);
        if (at == std::string::npos) return std::nullopt;
    }
    unsigned long long ticks = 0;
    const char* begin = text.data() + at + 1;
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), ticks);
    if (error != std::errc{} || end == begin) return std::nullopt;
    return ticks;
}

// A record's name: who made the entry ("BOOT-PID-START") and what it is ("-DEV-INO").
std::string maker_of_self() {
    const std::string boot = boot_id();
    const auto start = start_time_of(getpid());
    if (boot.empty() || !start) return {};
    return boot + "-" + std::to_string(getpid()) + "-" + std::to_string(*start);
}

std::string record_name(const std::string& maker, const struct stat& made) {
    return maker + "-" + std::to_string(made.st_dev) + "-" + std::to_string(made.st_ino);
}

struct Record {
    std::string boot;
    pid_t pid = 0;
    unsigned long long start = 0;
    dev_t dev = 0;
    ino_t ino = 0;
};

template <typename Number>
bool take_number(std::string_view& text, Number& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end == text.data()) return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    if (text.empty()) return true;
    if (text.front() != '-') return false;
    text.remove_prefix(1);
    return true;
}

std::optional<Record> parse_record(std::string_view name) {
    Record record;
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos || dash == 0) return std::nullopt;
    record.boot = name.substr(0, dash);
    name.remove_prefix(dash + 1);
    if (!take_number(name, record.pid) || !take_number(name, record.start) ||
        !take_number(name, record.dev) || !take_number(name, record.ino) || !name.empty() ||
        record.pid <= 0)
        return std::nullopt;
    return record;
}

// A process of another boot is gone; one of this boot is the maker only while the pid
// has the start time it had.
Liveness liveness_of(const Record& record, const std::string& boot) {
    if (boot.empty()) return Liveness::unknown;
    if (record.boot != boot) return Liveness::gone;
    if (const auto start = start_time_of(record.pid)) {
        return *start == record.start ? Liveness::alive : Liveness::gone;
    }
    if (kill(record.pid, 0) != 0 && errno == ESRCH) return Liveness::gone;
    return Liveness::unknown;  // there, but its start cannot be read: it may be the maker
}

bool make_private_directories(const std::string& path) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

// Six letters and digits from the kernel's random source; empty when it fails.
std::string random_tail() {
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6] = {};
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return {};
    std::string tail;
    for (const unsigned char byte : bytes) tail += letters[byte % (sizeof letters - 1)];
    return tail;
}

void remove_dead_record(int records_fd, const std::string& name, const Record& record) {
    const std::string path = [&] {
        const int fd =
            openat(records_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return std::string();
        struct stat st {};
        std::string text(4096 + 1, '\0');
        const ssize_t got =
            fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::read(fd, text.data(), text.size()) : -1;
        ::close(fd);
        text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return text;
    }();
    struct stat st {};
    // A path cut short or grown names no entry of this inode: the record goes alone.
    if (path.starts_with('/') && lstat(path.c_str(), &st) == 0 && st.st_dev == record.dev &&
        st.st_ino == record.ino && st.st_uid == geteuid())
        remove_host_tree(path);
    unlinkat(records_fd, name.c_str(), 0);
}

}  // namespace

std::string temporary_root() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
}

std::string temporaries_record_directory() {
    const std::string state = state_directory_of_process();
    if (state.empty()) return {};
    const std::string dir = normal_host_path(state) + "/goby/temporaries";
    struct stat st {};
    if (!make_private_directories(dir) || lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != geteuid() || (st.st_mode & 022) != 0)
        return {};
    return dir;
}

TemporaryRecords TemporaryRecords::of_process() {
    TemporaryRecords records{temporaries_record_directory(), maker_of_self()};
    if (records.maker.empty()) records.directory.clear();
    return records;
}

std::string make_own_directory(const std::string& parent, std::string_view prefix) {
    std::string pattern =
        join_host_path(parent, std::string(prefix) + "-" + std::to_string(getpid()) + "-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) return {};
    struct stat made {};
    if (lstat(pattern.c_str(), &made) == 0)
        record_own_temporary(TemporaryRecords::of_process(), pattern, made);
    return pattern;
}

int make_own_file(const TemporaryRecords& records, int dir_fd, const std::string& dir_path,
                  std::string_view prefix, mode_t mode, std::string& name) {
    const std::string stem = std::string(prefix) + "-" + std::to_string(getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string tail = random_tail();
        if (tail.empty()) return -1;
        name = stem + tail;
        const int fd = openat(dir_fd, name.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno == EEXIST) continue;
        struct stat made {};
        if (fd >= 0 && fstat(fd, &made) == 0)
            record_own_temporary(records, join_host_path(dir_path, name), made);
        return fd;
    }
    errno = EEXIST;
    return -1;
}

void record_own_temporary(const TemporaryRecords& records, const std::string& host_path,
                          const struct stat& made) {
    if (records.directory.empty()) return;
    std::string path = host_path;
    if (!path.starts_with('/')) {
        char here[PATH_MAX];
        if (getcwd(here, sizeof here) == nullptr) return;
        path = join_host_path(here, path);
    }
    const std::string record = join_host_path(records.directory, record_name(records.maker, made));
    const int fd =
        ::open(record.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const bool whole = ::write(fd, path.data(), path.size()) == static_cast<ssize_t>(path.size());
    if (::close(fd) != 0 || !whole) unlink(record.c_str());
}

void forget_own_temporary(const TemporaryRecords& records, const struct stat& made) {
    if (records.directory.empty()) return;
    unlink(join_host_path(records.directory, record_name(records.maker, made)).c_str());
}

void remove_own_temporary(const std::string& host_path) {
    struct stat made {};
    if (lstat(host_path.c_str(), &made) != 0) return;
    remove_host_tree(host_path);
    forget_own_temporary(TemporaryRecords::of_process(), made);
}

void remove_dead_temporaries() {
    const std::string dir = temporaries_record_directory();
    if (dir.empty()) return;
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    const std::string boot = boot_id();
    for (const std::string& name : names_in(fd)) {
        const auto record = parse_record(name);
        if (!record) continue;
        if (liveness_of(*record, boot) == Liveness::gone) remove_dead_record(fd, name, *record);
    }
    ::close(fd);
}

void remove_host_tree(const std::string& host_path) {
    remove_at(AT_FDCWD, host_path.c_str());
}

}  // namespace goby
