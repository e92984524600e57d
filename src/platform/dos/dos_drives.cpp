#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/dos/dos.h"
#include "platform/dos/dos_list_copy.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/host_temporaries.h"

extern char** environ;

namespace goby {
namespace {

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

bool is_drive_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The rest of a host path below a root, or nothing when the path is not inside it.
std::optional<std::string_view> below_root(std::string_view path, std::string_view root) {
    if (root == "/") return path.substr(1);
    if (path == root) return std::string_view{};
    if (path.starts_with(root) && path.size() > root.size() && path[root.size()] == '/')
        return path.substr(root.size() + 1);
    return std::nullopt;
}

// Nothing when the directory is gone (deleted under the shell that started us) or
// cannot be reached; error then tells which.
std::optional<std::string> start_directory_of_process(int& error) {
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer) == nullptr) {
        error = errno;
        return std::nullopt;
    }
    // The shell's spelling of the same directory keeps the user's symlinks.
    if (const char* pwd = std::getenv("PWD"); pwd != nullptr && pwd[0] == '/') {
        struct stat a {
        }, b{};
        if (stat(pwd, &a) == 0 && stat(buffer, &b) == 0 && a.st_dev == b.st_dev &&
            a.st_ino == b.st_ino)
            return normal_host_path(pwd);
    }
    return buffer;
}

// A start directory that is gone, or one the host cannot reach: a path too long for
// it, a directory above that bars the way.
StartDirectory start_directory_error(int error) {
    return error == ENOENT || error == ENOTDIR ? StartDirectory::gone : StartDirectory::unreachable;
}

}  // namespace

std::string state_directory_of_process() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/')
        return state;
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return std::string(home) + "/.local/state";
    return {};
}

std::string alias_store_directory(std::string_view state_directory) {
    if (state_directory.empty()) return {};
    return normal_host_path(std::string(state_directory)) + "/goby/aliases";
}

int dos_code_of_errno(int error) {
    switch (error) {
        case 0:
            return dos_ok;
        case ENOENT:
            return dos_file_not_found;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return dos_path_not_found;
        case EMFILE:
        case ENFILE:
            return dos_no_handle;
        case EBADF:
            return dos_invalid_handle;
        case ENOMEM:
            return dos_insufficient_memory;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return dos_disk_full;
        case EIO:
            return dos_write_fault;
        default:
            return dos_access_denied;
    }
}

DosResult errno_result(int error) {
    return DosResult{dos_code_of_errno(error), std::strerror(error)};
}

std::vector<std::pair<char, std::string>> parse_drive_table(std::string_view goby_drives,
                                                            std::string_view start_directory) {
    std::vector<std::pair<char, std::string>> drives;
    while (!goby_drives.empty()) {
        const auto end = goby_drives.find(';');
        const std::string_view entry = goby_drives.substr(0, end);
        goby_drives =
            end == std::string_view::npos ? std::string_view{} : goby_drives.substr(end + 1);
        if (entry.size() < 3 || !is_drive_letter(entry[0]) || entry[1] != '=') continue;
        const std::string root = normal_host_path(entry.substr(2));
        if (!root.empty()) drives.emplace_back(dos_names::to_upper_ascii(entry[0]), root);
    }
    if (drives.empty()) {
        drives.emplace_back('C', normal_host_path(start_directory));
        drives.emplace_back('Z', "/");
    }
    return drives;
}

Dos::Dos(DosSetup setup)
    : params_(std::move(setup.params)),
      environment_(std::move(setup.environment)),
      pseudo_roots_(PseudoRoots::of_host()),
      save_steps_(std::move(setup.save_steps)),
      alias_store_(alias_store_directory(setup.state_directory), save_steps_) {
    for (const auto& [letter, root] : setup.drives) {
        const int index = dos_names::to_upper_ascii(letter) - 'A';
        if (index >= 0 && index < 26)
            drives_[static_cast<std::size_t>(index)].root = normal_host_path(root);
    }
    struct stat st {};
    if (setup.start_directory.empty()) {
        start_directory_ = StartDirectory::found;
    } else if (stat(setup.start_directory.c_str(), &st) == 0) {
        start_directory_ = S_ISDIR(st.st_mode) ? StartDirectory::found : StartDirectory::gone;
    } else {
        start_directory_ = start_directory_error(errno);
    }
    place_start_directory(setup.start_directory);
}

Dos Dos::from_host(int argc, char** argv) {
    DosSetup setup;
    for (int i = 1; i < argc; ++i) setup.params.emplace_back(argv[i]);
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        setup.environment.emplace_back(*entry);
    int start_error = 0;
    const std::optional<std::string> start = start_directory_of_process(start_error);
    setup.start_directory = start.value_or(std::string());
    setup.state_directory = state_directory_of_process();
    const char* table = std::getenv("GOBY_DRIVES");
    // A start directory that is gone leaves C: without a root, never the host's.
    setup.drives = parse_drive_table(table == nullptr ? "" : table, setup.start_directory);
    char executable[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
    if (length > 0)
        add_program_drive(setup.drives,
                          std::string_view(executable, static_cast<std::size_t>(length)));
    // What runs killed before their end left behind, wherever they left it.
    remove_dead_temporaries();
    Dos dos(std::move(setup));
    if (length > 0) {
        const std::string_view path(executable, static_cast<std::size_t>(length));
        dos.set_data_directory(data_directory_of(path).value_or(""));
    }
    if (!start) dos.start_directory_ = start_directory_error(start_error);
    return dos;
}

std::optional<std::string> data_directory_of(std::string_view executable) {
    const std::string dir = normal_host_path(executable.substr(0, executable.rfind('/')));
    for (const std::string& candidate :
         {join_host_path(dir, "share/goby"), normal_host_path(dir + "/../share/goby")}) {
        struct stat st {};
        if (stat(candidate.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return candidate;
    }
    return std::nullopt;
}

std::string Dos::data_directory() {
    if (data_directory_.empty()) return {};
    return dos_path(data_directory_).value_or("");
}

// The start directory must be a DOS path of at most 25 characters with its final
// "\"; when the table cannot give it one, it gets a drive of its own.
void Dos::place_start_directory(const std::string& start_directory) {
    constexpr std::size_t max_length = 25;
    current_drive_ = 3;
    if (start_directory.empty()) return;
    const std::string start = normal_host_path(start_directory);
    if (const auto dos = dos_path_of(start, max_length - 1)) {
        DosLocation location;
        if (parse_location(*dos, location) == dos_ok) {
            current_drive_ = location.drive + 1;
            drives_[static_cast<std::size_t>(location.drive)].directory = location.components;
            return;
        }
    }
    for (std::size_t index = 2; index < drives_.size(); ++index) {
        if (!drives_[index].root.empty()) continue;
        drives_[index].root = start;
        current_drive_ = static_cast<int>(index) + 1;
        return;
    }
}

int Dos::drive_index(int drive) const {
    const int index = (drive == 0 ? current_drive_ : drive) - 1;
    if (index < 0 || index >= 26 || drives_[static_cast<std::size_t>(index)].root.empty())
        return -1;
    return index;
}

std::string Dos::current_directory(int drive) const {
    const int index = drive_index(drive);
    if (index < 0) return {};
    std::string out{static_cast<char>('A' + index), ':', '\\'};
    const auto& components = drives_[static_cast<std::size_t>(index)].directory;
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (i > 0) out += '\\';
        out += components[i];
    }
    return out;
}

std::string Dos::full_directory(std::string_view directory) const {
    DosLocation location;
    if (parse_location(directory, location) != dos_ok) return {};
    std::string out{static_cast<char>('A' + location.drive), ':', '\\'};
    for (const std::string& component : location.components) out += component + '\\';
    return out;
}

std::int64_t Dos::free_space(int drive) const {
    const int index = drive_index(drive);
    if (index < 0) return -1;
    struct statvfs fs {};
    if (statvfs(drives_[static_cast<std::size_t>(index)].root.c_str(), &fs) != 0) return -1;
    const std::uint64_t blocks = fs.f_bavail, block_size = fs.f_frsize;
    if (block_size != 0 && blocks > static_cast<std::uint64_t>(INT64_MAX) / block_size)
        return INT64_MAX;
    return static_cast<std::int64_t>(blocks * block_size);
}

int Dos::parse_location(std::string_view dos_path, DosLocation& out) const {
    out.drive = current_drive_ - 1;
    if (dos_path.size() >= 2 && dos_path[1] == ':' && is_drive_letter(dos_path[0])) {
        out.drive = dos_names::to_upper_ascii(dos_path[0]) - 'A';
        dos_path.remove_prefix(2);
    }
    if (out.drive < 0 || out.drive >= 26 ||
        drives_[static_cast<std::size_t>(out.drive)].root.empty())
        return dos_path_not_found;
    out.components.clear();
    if (dos_path.empty() || !is_separator(dos_path[0]))
        out.components = drives_[static_cast<std::size_t>(out.drive)].directory;
    while (!dos_path.empty()) {
        std::size_t end = 0;
        while (end < dos_path.size() && !is_separator(dos_path[end])) ++end;
        const std::string_view part = dos_path.substr(0, end);
        dos_path.remove_prefix(end == dos_path.size() ? end : end + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // ".." stops at the drive root: a DOS path never leaves its drive.
            if (!out.components.empty()) out.components.pop_back();
            continue;
        }
        auto name = dos_names::normalise_component(part);
        if (!name) return dos_path_not_found;
        out.components.push_back(std::move(*name));
    }
    return dos_ok;
}

DirectoryTable* Dos::table(const std::string& host_dir, bool fresh, bool* rebuilt,
                           bool trust_known) const {
    auto [it, inserted] = tables_.try_emplace(host_dir);
    if (rebuilt != nullptr) *rebuilt = false;
    if (!fresh && !inserted && (trust_known || it->second.is_current(host_dir))) {
        return &it->second;
    }
    struct stat st {};
    if (stat(host_dir.c_str(), &st) != 0) {
        tables_.erase(it);
        return nullptr;
    }
    DirectoryTable* names = fresh_table(host_dir, st);
    if (rebuilt != nullptr) *rebuilt = names != nullptr;
    return names;
}

// A search reads its directory afresh unless the table already read shows it unchanged
// beyond doubt: that is what lets a second search of a large directory cost no second
// pass over its names.
DirectoryTable* Dos::search_table(const std::string& host_dir, const struct stat& st) const {
    const auto known = tables_.find(host_dir);
    if (known != tables_.end() && known->second.surely_current(st)) return &known->second;
    return fresh_table(host_dir, st);
}

DirectoryTable* Dos::fresh_table(const std::string& host_dir, const struct stat& st) const {
    auto it = tables_.try_emplace(host_dir).first;
    WorkerPool* helpers = DirectoryTable::is_large(st) ? &readers() : nullptr;
    if (it->second.rebuild(host_dir, st, alias_store_, helpers) != 0) {
        tables_.erase(it);
        return nullptr;
    }
    return &it->second;
}

WorkerPool& Dos::readers() const {
    if (!readers_) readers_ = std::make_unique<WorkerPool>(3);
    return *readers_;
}

// A miss reads the directory once more: a file may have come within the same
// timestamp tick as the last read.
const DirEntry* Dos::lookup(const std::string& host_dir, std::string_view dos_name,
                            bool trust_known) const {
    bool rebuilt = false;
    const DirectoryTable* names = table(host_dir, false, &rebuilt, trust_known);
    if (names == nullptr) return nullptr;
    if (const DirEntry* entry = names->find_alias(dos_name)) return entry;
    if (rebuilt) return nullptr;
    names = table(host_dir, true);
    return names == nullptr ? nullptr : names->find_alias(dos_name);
}

PooledName Dos::host_name_of(const std::string& host_dir, const DirEntry& entry) const {
    return tables_.at(host_dir).host_name(entry);
}

// The way down trusts the tables it knows: an alias never moves to another file, and
// a name not known yet reads its directory again. Only when the directory reached is
// not there is every table on the way checked against its directory.
int Dos::walk(const DosLocation& location, std::size_t count, std::string& host_dir,
              struct stat* found) const {
    struct stat st {};
    if (walk_tables(location, count, host_dir, true) == dos_ok) {
        const auto known = tables_.find(host_dir);
        if (const auto ahead = known != tables_.end() ? known->second.stat_ahead() : std::nullopt) {
            if (found != nullptr) *found = *ahead;
            return dos_ok;
        }
        if (stat(host_dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            if (found != nullptr) *found = st;
            return dos_ok;
        }
    }
    if (const int code = walk_tables(location, count, host_dir, false); code != dos_ok) {
        return code;
    }
    if (stat(host_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return dos_path_not_found;
    if (found != nullptr) *found = st;
    return dos_ok;
}

int Dos::walk_tables(const DosLocation& location, std::size_t count, std::string& host_dir,
                     bool trust_known) const {
    host_dir = drives_[static_cast<std::size_t>(location.drive)].root;
    for (std::size_t i = 0; i < count; ++i) {
        const DirEntry* entry = lookup(host_dir, location.components[i], trust_known);
        if (entry == nullptr) return dos_path_not_found;
        host_dir = join_host_path(host_dir, host_name_of(host_dir, *entry));
    }
    return dos_ok;
}

std::string Dos::Resolved::host() const {
    if (leaf.empty()) return host_dir;
    return join_host_path(host_dir, host_leaf.empty() ? leaf : host_leaf);
}

int Dos::resolve(std::string_view dos_path, Resolved& out) {
    DosLocation location;
    if (const int code = parse_location(dos_path, location); code != dos_ok) return code;
    out = Resolved{};
    if (location.components.empty()) return walk(location, 0, out.host_dir);
    if (const int code = walk(location, location.components.size() - 1, out.host_dir);
        code != dos_ok)
        return code;
    out.leaf = location.components.back();
    if (const DirEntry* entry = lookup(out.host_dir, out.leaf))
        out.host_leaf = host_name_of(out.host_dir, *entry);
    return dos_ok;
}

std::optional<std::string> Dos::host_path(std::string_view dos_path) {
    Resolved resolved;
    if (resolve(dos_path, resolved) != dos_ok) return std::nullopt;
    return resolved.host();
}

std::optional<std::string> Dos::dos_path(std::string_view host_path) {
    return dos_path_of(host_path, std::string::npos);
}

std::optional<std::string> Dos::dos_path_of(std::string_view host_path,
                                            std::size_t max_length) const {
    std::string path = normal_host_path(host_path);
    if (path.empty()) return std::nullopt;
    for (int attempt = 0; attempt < 2; ++attempt) {
        int best = -1;
        std::optional<std::string_view> rest;
        for (std::size_t index = 0; index < drives_.size(); ++index) {
            const std::string& root = drives_[index].root;
            if (root.empty()) continue;
            const auto below = below_root(path, root);
            if (below &&
                (best < 0 || root.size() > drives_[static_cast<std::size_t>(best)].root.size())) {
                best = static_cast<int>(index);
                rest = below;
            }
        }
        if (best >= 0) {
            std::string out{static_cast<char>('A' + best), ':', '\\'};
            std::string dir = drives_[static_cast<std::size_t>(best)].root;
            std::string_view remaining = *rest;
            bool first = true;
            while (!remaining.empty()) {
                const auto slash = remaining.find('/');
                const std::string_view part = remaining.substr(0, slash);
                remaining = slash == std::string_view::npos ? std::string_view{}
                                                            : remaining.substr(slash + 1);
                const DirectoryTable* names = table(dir, false, nullptr);
                const DirEntry* entry = names == nullptr ? nullptr : names->find_host_name(part);
                if (entry == nullptr && names != nullptr) {
                    names = table(dir, true, nullptr);
                    entry = names == nullptr ? nullptr : names->find_host_name(part);
                }
                // What is not there yet gets the name it would have if it came now.
                std::string alias;
                if (entry != nullptr) {
                    alias = entry->alias;
                } else if (names != nullptr) {
                    alias = names->alias_for_new(part);
                } else if (dos_names::is_plain_name(part)) {
                    alias = dos_names::upper_ascii(part);
                } else {
                    alias = dos_names::tailed_alias(dos_names::make_basis(part), 1);
                }
                if (alias.empty()) return std::nullopt;
                if (!first) out += '\\';
                out += alias;
                first = false;
                dir = join_host_path(dir, part);
            }
            if (out.size() > max_length) return std::nullopt;
            return out;
        }
        char real[PATH_MAX];
        if (realpath(path.c_str(), real) == nullptr || path == real) return std::nullopt;
        path = real;
    }
    return std::nullopt;
}

}  // namespace goby
