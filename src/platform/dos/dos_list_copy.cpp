#include "platform/dos/dos_list_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos/dos.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/host_temporaries.h"
#include "platform/dos/regular_file.h"
#include "platform/text.h"

namespace goby {
namespace {

constexpr char program_drive = 'Y';

bool read_whole(const std::string& path, std::string& text) {
    const int fd = open_regular_file(path);
    if (fd < 0) return false;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    return got == 0;
}

bool write_whole(const std::string& path, std::string_view text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = true;
    while (ok && !text.empty()) {
        const ssize_t put = ::write(fd, text.data(), text.size());
        ok = put > 0;
        if (ok) text.remove_prefix(static_cast<std::size_t>(put));
    }
    return ::close(fd) == 0 && ok;
}

bool is_program_folder(const std::string& dir) {
    return access((dir + "/pkzip").c_str(), X_OK) == 0;
}

}  // namespace

ListCopies::~ListCopies() {
    if (!directory_.empty()) remove_own_temporary(directory_);
}

std::string ListCopies::write(std::string_view name, std::string_view text) {
    if (directory_.empty()) directory_ = make_own_directory(temporary_root(), list_copies_prefix);
    if (directory_.empty()) return {};
    const std::string path = join_host_path(directory_, name);
    return write_whole(path, text) ? path : std::string();
}

std::size_t list_reference(std::string_view argument) {
    if (argument.starts_with('@')) return 0;
    if (!argument.starts_with('-')) return std::string_view::npos;
    for (std::size_t k = 1; k < argument.size(); ++k) {
        const char c = argument[k];
        if (c == '@') return k > 1 ? k : std::string_view::npos;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) break;
    }
    return std::string_view::npos;
}

std::optional<std::string> program_directory(std::string_view executable) {
    const std::string dir = normal_host_path(executable.substr(0, executable.rfind('/')));
    for (const std::string& candidate :
         {join_host_path(dir, "libexec/goby"), normal_host_path(dir + "/../libexec/goby")}) {
        if (is_program_folder(candidate)) return candidate;
    }
    return std::nullopt;
}

void add_program_drive(std::vector<std::pair<char, std::string>>& drives,
                       std::string_view executable) {
    for (const auto& drive : drives) {
        if (dos_names::to_upper_ascii(drive.first) == program_drive) return;
    }
    if (const auto dir = program_directory(executable)) drives.emplace_back(program_drive, *dir);
}

std::string Dos::with_program_drive(std::string dos_path_list) const {
    if (drives_[program_drive - 'A'].root.empty()) return dos_path_list;
    const std::string first = std::string(1, program_drive) + ":\\";
    return dos_path_list.empty() ? first : first + ";" + dos_path_list;
}

// Each line in host form: a DOS path as its host path, a mask as the files it matches
// by DOS rules (the mask itself when it matches none, or when the program is to match
// it below too). In an exclude list a mask with no directory stays as it is: it names
// files in every directory.
void Dos::host_form_line(std::string_view line, bool names_files, ListMasks masks,
                         std::string& out) {
    const bool bare = line.find_first_of("\\/:") == std::string_view::npos;
    if (!names_files && bare) {
        out.append(line).push_back('\n');
        return;
    }
    // The host path of a DOS path (the current directory for none); nothing when it
    // cannot be mapped.
    auto host_of = [&](std::string_view dos) -> std::optional<std::string> {
        auto host = dos.empty() ? current_host_directory() : translate_path(dos, true);
        if (host && !host->starts_with('/')) host = join_host_path(current_host_directory(), *host);
        return host;
    };
    // A line break in a host path would make two lines of it: the name is left out, and
    // said after the run.
    auto breaks_line = [&](std::string_view dos, const std::optional<std::string>& host) {
        if (!host || host->find_first_of("\r\n") == std::string::npos) return false;
        not_handed_on_.emplace_back(dos);
        return true;
    };
    // What cannot be mapped stays in DOS form, for the program to refuse.
    auto add = [&](std::string_view dos) {
        const auto host = host_of(dos);
        if (!breaks_line(dos, host)) out.append(host.value_or(std::string(dos))).push_back('\n');
    };
    const std::size_t cut = line.find_last_of("\\:");
    const std::string directory(line.substr(0, cut == std::string_view::npos ? 0 : cut + 1));
    const std::string_view leaf = line.substr(directory.size());
    if (!dos_names::has_wildcard(leaf)) {
        add(line);
        return;
    }
    if (names_files && masks == ListMasks::below) {
        const auto host_directory = host_of(directory);
        if (breaks_line(line, host_directory)) return;
        out.append(host_directory ? join_host_path(*host_directory, leaf) : std::string(line));
        out.push_back('\n');
        return;
    }
    SearchRec rec;
    bool any = false;
    for (int code = find_first(line, attr_archive, rec); code == dos_ok; code = find_next(rec)) {
        add(directory + rec.name);
        any = true;
    }
    if (!any) add(line);
}

int Dos::hand_over_lists(std::vector<std::string>& args, ListMasks masks, ListCopies& copies,
                         const StartNote& note) {
    const auto say = [&note](const std::string& line) {
        if (note) note(line);
    };
    for (std::string& arg : args) {
        const std::size_t at = list_reference(arg);
        if (at == std::string::npos) continue;
        std::string host = arg.substr(at + 1);
        if (!host.starts_with('/')) host = join_host_path(current_host_directory(), host);
        std::string text;
        if (!read_whole(host, text)) continue;  // the program says that it is missing
        std::string copy;
        std::string_view rest = std::string_view(text).substr(0, text.find('\x1a'));
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            std::string_view line = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
            if (line.ends_with('\r')) line.remove_suffix(1);
            // As the list readers of the menus: refused whole, never cut.
            if (line.size() > list_line_capacity) {
                say("Name too long: " + std::string(line));
                continue;
            }
            if (line.find_first_not_of(" \t") != std::string_view::npos)
                host_form_line(line, at == 0, masks, copy);
        }
        const std::string name = host.substr(host.rfind('/') + 1);
        const std::string path = copies.write(name, copy);
        if (path.empty()) {
            // The list as written names DOS paths, which the program cannot read.
            const int error = errno;
            say("Cannot write the copy of " + name + " for the program in " + temporary_root() +
                ": " + std::strerror(error) + "; nothing run");
            return error == ENOSPC || error == EDQUOT ? dos_disk_full : dos_write_fault;
        }
        arg = arg.substr(0, at + 1) + path;
        list_handed_over(host);
    }
    return dos_ok;
}

}  // namespace goby
