#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/dos.h"
#include "platform/dos/dos_list_copy.h"
#include "platform/dos/dos_names.h"
#include "platform/running_program.h"

namespace goby {
namespace {

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

bool is_switch_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("=,+:#-").find(c) != std::string_view::npos;
}

std::vector<std::string_view> split_blanks(std::string_view line) {
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) tokens.push_back(line.substr(start, i - start));
    }
    return tokens;
}

// The DOS code of a failed start; the file itself was found and is executable.
int start_error_code(int error) {
    switch (error) {
        case ENOENT:  // its interpreter or loader is missing
        case ENOEXEC:
        case ELIBBAD:
        case ELIBACC:
            return dos_bad_format;
        case ENOMEM:
        case EAGAIN:
        case EMFILE:
        case ENFILE:
            return dos_insufficient_memory;
        case E2BIG:
            return dos_bad_environment;
        default:
            return dos_access_denied;
    }
}

int exit_status_of(int wait_status) {
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return 0;
}

// SIGINT and SIGQUIT belong to the child while it runs, as with system().
class IgnoreInterrupts {
  public:
    IgnoreInterrupts() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGINT, &ignore, &old_int_);
        sigaction(SIGQUIT, &ignore, &old_quit_);
    }
    ~IgnoreInterrupts() {
        sigaction(SIGINT, &old_int_, nullptr);
        sigaction(SIGQUIT, &old_quit_, nullptr);
    }
    IgnoreInterrupts(const IgnoreInterrupts&) = delete;
    IgnoreInterrupts& operator=(const IgnoreInterrupts&) = delete;

  private:
    struct sigaction old_int_ {};
    struct sigaction old_quit_ {};
};

}  // namespace

int Dos::exec(std::string_view program, std::string_view parameter_line, ListMasks masks,
              const StartNote& note) {
    exit_status_ = 0;
    Resolved resolved;
    if (resolve(program, resolved) != dos_ok || resolved.host_leaf.empty())
        return dos_file_not_found;
    const std::string host = resolved.host();
    struct stat st {};
    if (stat(host.c_str(), &st) != 0) return dos_file_not_found;
    if (!S_ISREG(st.st_mode) || access(host.c_str(), X_OK) != 0) return dos_access_denied;
    std::vector<std::string> args = host_arguments(parameter_line);
    ListCopies copies;  // removed when the program has ended
    not_handed_on_.clear();
    if (host_env("GOBY_NO_PATHCONV").value_or("") != "1") {
        if (const int code = hand_over_lists(args, masks, copies, note); code != dos_ok)
            return code;
    }
    const int code = start_program(host, args);
    // Some named files were not taken, as the programs' own status 1 says.
    if (code == dos_ok && !not_handed_on_.empty() && exit_status_ == 0) exit_status_ = 1;
    return code;
}

int Dos::start_program(const std::string& host_program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(host_program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : environment_) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    // The child starts in the DOS current directory, so relative names mean there
    // what they mean here.
    const std::string directory = current_host_directory();
    int code = dos_ok;
    {
        const IgnoreInterrupts ignore;
        ProgramRun run;
        pid_t pid = 0;
        const int error = run.start(host_program.c_str(), argv.data(), envp.data(),
                                    directory.empty() ? nullptr : directory.c_str(), pid);
        if (error != 0) {
            code = start_error_code(error);
        } else {
            exit_status_ = exit_status_of(run.wait(pid));
        }
    }
    return code;
}

std::string Dos::current_host_directory() const {
    const int index = current_drive_ - 1;
    const Drive& drive = drives_[static_cast<std::size_t>(index)];
    std::string host_dir;
    if (walk(DosLocation{index, drive.directory}, drive.directory.size(), host_dir) != dos_ok)
        return {};
    return host_dir;
}

std::vector<std::string> Dos::host_arguments(std::string_view parameter_line) {
    std::vector<std::string> args;
    const bool convert = host_env("GOBY_NO_PATHCONV").value_or("") != "1";
    for (const std::string_view token : split_blanks(parameter_line)) {
        std::optional<std::string> host;
        if (convert) host = translate_token(token);
        args.push_back(host ? std::move(*host) : std::string(token));
    }
    return args;
}

bool Dos::starts_with_drive(std::string_view text) const {
    if (text.size() < 2 || text[1] != ':') return false;
    const char letter = dos_names::to_upper_ascii(text[0]);
    return letter >= 'A' && letter <= 'Z' &&
           !drives_[static_cast<std::size_t>(letter - 'A')].root.empty();
}

// The shapes of a DOS path in an argument: with a drive, after "@", after a switch
// prefix ("-bC:\TMP\", "-x@GOBY.EXL"), or a relative name whose first part exists.
std::optional<std::string> Dos::translate_token(std::string_view token) {
    if (token.find("://") != std::string_view::npos) return std::nullopt;
    if (starts_with_drive(token)) return translate_path(token, false);
    if (token.starts_with('@')) {
        auto host = translate_path(token.substr(1), true);
        return host ? std::optional<std::string>("@" + *host) : std::nullopt;
    }
    if (token.starts_with('-') || token.starts_with('/')) {
        for (std::size_t k = 1; k < token.size(); ++k) {
            const std::string_view rest = token.substr(k);
            std::optional<std::string> host;
            if (starts_with_drive(rest) && rest.size() > 2 && rest[2] == '\\') {
                host = translate_path(rest, false);
            } else if (rest.starts_with('@')) {
                host = translate_path(rest.substr(1), true);
                if (host) host = "@" + *host;
            }
            if (host) return std::string(token.substr(0, k)) + *host;
            if (!is_switch_char(token[k])) break;
        }
        return std::nullopt;
    }
    return translate_path(token, true);
}

// Existing parts are spelled with their host names; what does not exist yet and a
// wildcard leaf stay as written. A relative name stays relative.
std::optional<std::string> Dos::translate_path(std::string_view dos_path, bool allow_relative) {
    const bool has_drive = starts_with_drive(dos_path);
    if (!has_drive && !allow_relative) return std::nullopt;
    const std::string_view rest = has_drive ? dos_path.substr(2) : dos_path;
    const bool absolute = !rest.empty() && is_separator(rest[0]);
    const bool relative = !has_drive && !absolute;
    const int index = has_drive ? dos_names::to_upper_ascii(dos_path[0]) - 'A' : current_drive_ - 1;
    const Drive& drive = drives_[static_cast<std::size_t>(index)];

    std::vector<std::string> parts;  // host names below the drive root
    std::string host_dir = drive.root;
    if (!absolute) {
        for (const std::string& component : drive.directory) {
            const DirEntry* entry = lookup(host_dir, component);
            if (entry == nullptr) return std::nullopt;
            parts.push_back(host_name_of(host_dir, *entry));
            host_dir = join_host_path(host_dir, parts.back());
        }
    }
    const std::size_t base_parts = parts.size();
    std::vector<std::string_view> components;
    for (std::size_t i = 0; i < rest.size();) {
        std::size_t end = i;
        while (end < rest.size() && !is_separator(rest[end])) ++end;
        if (end > i) components.push_back(rest.substr(i, end - i));
        i = end + 1;
    }
    bool existing = true;
    bool first = true;
    bool left_base = false;  // ".." went above where a relative name starts
    for (std::size_t i = 0; i < components.size(); ++i) {
        const std::string_view component = components[i];
        if (component == ".") continue;
        if (component == "..") {
            if (parts.size() <= base_parts) left_base = true;
            if (!parts.empty()) parts.pop_back();
            existing = true;
            host_dir = drive.root;
            for (const auto& part : parts) host_dir = join_host_path(host_dir, part);
            continue;
        }
        const bool wildcard = dos_names::has_wildcard(component);
        if (wildcard && i + 1 != components.size()) return std::nullopt;
        const DirEntry* entry = nullptr;
        if (existing && !wildcard) {
            const auto name = dos_names::normalise_component(component);
            if (!name) return std::nullopt;
            entry = lookup(host_dir, *name);
        }
        if (entry == nullptr && relative && first) return std::nullopt;
        first = false;
        if (entry == nullptr) {
            existing = false;
            parts.emplace_back(component);
        } else {
            parts.push_back(host_name_of(host_dir, *entry));
            host_dir = join_host_path(host_dir, parts.back());
        }
    }
    if (relative && components.empty()) return std::nullopt;

    std::string out;
    if (relative && !left_base) {
        for (std::size_t i = base_parts; i < parts.size(); ++i) {
            if (!out.empty()) out += '/';
            out += parts[i];
        }
        if (out.empty()) out.push_back('.');
    } else {
        out = drive.root;
        for (const auto& part : parts) out = join_host_path(out, part);
    }
    if (!rest.empty() && is_separator(rest.back()) && !out.ends_with('/')) out += '/';
    return out;
}

}  // namespace goby
