#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/dos.h"
#include "platform/dos_names.h"

namespace goby {
namespace {

bool same_name_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (dos_names::to_upper_ascii(a[i]) != dos_names::to_upper_ascii(b[i])) return false;
    }
    return true;
}

bool is_single_path_variable(std::string_view upper_name) {
    return upper_name == "TEMP" || upper_name == "TMP" || upper_name == "TMPDIR" ||
           upper_name == "HOME";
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

std::optional<std::string> Dos::env(std::string_view name) const {
    const std::string upper = dos_names::upper_ascii(name);
    if (upper == "PATH") {
        const auto host = host_env("PATH");
        if (!host) return std::nullopt;
        std::string out;
        std::string_view rest = *host;
        while (true) {
            const auto colon = rest.find(':');
            const std::string_view entry = rest.substr(0, colon);
            // Empty and relative entries mean the current directory, which DOS
            // searches first anyway; unmappable ones cannot be named.
            if (entry.starts_with('/')) {
                if (const auto dos = dos_path_of(entry, std::string::npos)) {
                    if (!out.empty()) out += ';';
                    out += *dos;
                }
            }
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
        return with_program_drive(out);
    }
    if (upper == "COMSPEC") {
        std::string shell = host_env("COMSPEC").value_or("");
        if (shell.empty()) shell = host_env("SHELL").value_or("");
        if (shell.empty()) shell = "/bin/sh";
        if (!shell.starts_with('/')) return shell;
        return dos_path_of(shell, std::string::npos);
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
    auto value = host_env(upper);
    if (value && is_single_path_variable(upper) && value->starts_with('/')) {
        if (auto dos = dos_path_of(*value, std::string::npos)) return dos;
    }
    return value;
}

}  // namespace goby
