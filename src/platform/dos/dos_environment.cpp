#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_names.h"

namespace goby {
namespace {

bool same_name_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (dos_names::to_upper_ascii(a[i]) != dos_names::to_upper_ascii(b[i])) return false;
    }
    return true;
}

// Splits a ":"-separated host list; empty entries are kept.
std::vector<std::string_view> list_entries(std::string_view list) {
    std::vector<std::string_view> entries;
    while (true) {
        const auto colon = list.find(':');
        entries.push_back(list.substr(0, colon));
        if (colon == std::string_view::npos) return entries;
        list.remove_prefix(colon + 1);
    }
}

// A list such as PATH or LD_LIBRARY_PATH: absolute host paths between colons.
bool is_path_list(std::string_view value) {
    if (value.find(':') == std::string_view::npos) return false;
    for (const std::string_view entry : list_entries(value)) {
        if (!entry.empty() && !entry.starts_with('/')) return false;
    }
    return true;
}

bool exists(const std::string& host_path) {
    struct stat st {};
    return stat(host_path.c_str(), &st) == 0;
}

// The host file of the program a VISUAL or EDITOR value names (its first word, the
// rest being its options), looked for along the host's PATH unless it has a "/".
std::optional<std::string> host_program(std::string_view command, std::string_view search_path) {
    const std::string_view program = command.substr(0, command.find(' '));
    const auto runnable = [](const std::string& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
               access(path.c_str(), X_OK) == 0;
    };
    if (program.empty()) return std::nullopt;
    if (program.find('/') != std::string_view::npos) {
        const std::string path(program);
        return program.starts_with('/') && runnable(path) ? std::optional(path) : std::nullopt;
    }
    while (!search_path.empty()) {
        const std::string_view entry = search_path.substr(0, search_path.find(':'));
        search_path.remove_prefix(std::min(search_path.size(), entry.size() + 1));
        if (!entry.starts_with('/')) continue;
        const std::string path = std::string(entry) + "/" + std::string(program);
        if (runnable(path)) return path;
    }
    return std::nullopt;
}

}  // namespace

// Of names that differ only in case, the upper-case spelling wins, else the first.
std::optional<std::string> Dos::host_env(std::string_view name) const {
    std::optional<std::string> found;
    for (const std::string& entry : environment_) {
        const auto equals = entry.find('=');
        if (equals == std::string::npos) continue;
        const std::string_view key = std::string_view(entry).substr(0, equals);
        if (!same_name_ignoring_case(key, name)) continue;
        const std::string value = entry.substr(equals + 1);
        if (key == dos_names::upper_ascii(key)) return value;
        if (!found) found = value;
    }
    return found;
}

// A host list in DOS form, ";"-separated. Empty and relative entries mean the current
// directory, which DOS searches first anyway; entries no drive holds cannot be named.
std::string Dos::dos_path_list(std::string_view host_list) const {
    std::string out;
    for (const std::string_view entry : list_entries(host_list)) {
        if (!entry.starts_with('/')) continue;
        if (const auto dos = dos_path_of(entry, std::string::npos)) {
            if (!out.empty()) out += ';';
            out += *dos;
        }
    }
    return out;
}

// Values that are host paths, whether the path exists or not, and lists of them read
// in DOS form; the rest as they are. A value with a blank is taken as a path only when
// it exists: "/usr/bin/vim -f" is a command, not a file.
std::string Dos::dos_form_of_value(const std::string& value) const {
    if (!value.starts_with('/')) return value;
    if (is_path_list(value)) return dos_path_list(value);
    if (value.find_first_of(" \t") != std::string::npos && !exists(value)) return value;
    return dos_path_of(value, std::string::npos).value_or(value);
}

std::optional<std::string> Dos::env(std::string_view name) const {
    const std::string upper = dos_names::upper_ascii(name);
    if (upper == "PATH") {
        const auto host = host_env("PATH");
        if (!host) return std::nullopt;
        return with_program_drive(dos_path_list(*host));
    }
    if (upper == "COMSPEC") {
        std::string shell = host_env("COMSPEC").value_or("");
        if (shell.empty()) shell = host_env("SHELL").value_or("");
        if (shell.empty()) shell = "/bin/sh";
        return dos_form_of_value(shell);
    }
    if (upper == "EDIT" && host_env("EDIT").value_or("").empty()) {
        // The host names its editor in VISUAL or EDITOR; EDIT is what the system reads.
        for (const char* variable : {"VISUAL", "EDITOR"}) {
            const auto program =
                host_program(host_env(variable).value_or(""), host_env("PATH").value_or(""));
            if (!program) continue;
            if (auto dos = dos_path_of(*program, std::string::npos)) return dos;
        }
    }
    const auto value = host_env(upper);
    if (!value) return std::nullopt;
    return dos_form_of_value(*value);
}

}  // namespace goby
