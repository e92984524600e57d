#include "archiver_programs/runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "archiver_programs/arc_format.h"
#include "archiver_programs/archive_check.h"
#include "archiver_programs/archive_lock.h"
#include "archiver_programs/archive_readers.h"
#include "archiver_programs/contained_unpack.h"
#include "archiver_programs/held_signals.h"
#include "archiver_programs/host_files.h"
#include "archiver_programs/lzh_zoo_runner.h"
#include "archiver_programs/names.h"
#include "archiver_programs/tool_terminal.h"
#include "archiver_programs/visible_text.h"
#include "archiver_programs/zip_directory.h"
#include "archiver_programs/zip_reading.h"
#include "archiver_programs/zip_test.h"
#include "platform/dos/dos_directory.h"
#include "platform/dos/host_temporaries.h"

extern char** environ;

namespace goby::archivers {
namespace {

std::string package_of(const std::string& tool) {
    if (tool == "lsar") return "unar";
    return tool;
}

// Where a tool's output goes: through the program to its own output, control
// characters shown visibly, or kept for the program to look at.
enum class ToolOutput { shown, kept };

struct Spawned {
    bool started = false;
    std::string failure;  // why it did not start
    int status = 0;       // the tool's exit status, or 128 + signal
    std::string output;   // what it wrote, when kept
};

// The tool's standard output and error, read until it closes them. A millisecond
// between reads lets a tool that writes line by line fill the pipe without waking
// the program for each line (zip on 1,000 files: a third of its time).
void relay_output(int from, ToolOutput output, Spawned& out) {
    VisibleStream stream(Layout::kept);
    char buffer[1 << 16];
    const struct timespec pause = {0, 1000000};
    while (true) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        ::nanosleep(&pause, nullptr);
        const std::string_view bytes(buffer, static_cast<std::size_t>(got));
        if (output == ToolOutput::kept) {
            out.output.append(bytes);
        } else {
            const std::string text = stream.feed(bytes);
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fflush(stdout);
        }
    }
    const std::string rest = stream.finish();
    std::fwrite(rest.data(), 1, rest.size(), stdout);
    std::fflush(stdout);
}

Spawned spawn_and_wait(const std::string& tool, const std::vector<std::string>& args,
                       const HostCommand& command, const std::string& directory,
                       const std::string& temp_dir, ToolOutput output) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // Tools that leave temporary files behind leave them in our own directory.
    std::vector<std::string> env_store;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "TMPDIR=", 7) != 0) env_store.emplace_back(*entry);
    }
    if (!temp_dir.empty()) env_store.push_back("TMPDIR=" + temp_dir);
    std::vector<char*> envp;
    for (std::string& entry : env_store) envp.push_back(entry.data());
    envp.push_back(nullptr);

    Spawned out;
    // A tool that asks on the terminal gets one of its own, whose output the program
    // passes on; the others write into a pipe.
    std::optional<ToolTerminal> terminal =
        command.terminal_input && ::isatty(0) == 1 ? ToolTerminal::open() : std::nullopt;
    int pipe_ends[2] = {-1, -1};
    if (!terminal && ::pipe2(pipe_ends, O_CLOEXEC) != 0) {
        out.failure = std::strerror(errno);
        return out;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    if (terminal) {
        posix_spawn_file_actions_addopen(&actions, 0, terminal->tool_side().c_str(), O_RDWR, 0);
        posix_spawn_file_actions_adddup2(&actions, 0, 1);
        posix_spawn_file_actions_adddup2(&actions, 0, 2);
    } else {
        if (!command.terminal_input)
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 2);
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | (terminal ? POSIX_SPAWN_SETSID : 0));

    pid_t pid = 0;
    std::fflush(stdout);
    const int error = posix_spawn(&pid, tool.c_str(), &actions, &attr, argv.data(), envp.data());
    if (!terminal) ::close(pipe_ends[1]);
    if (error != 0) {
        out.failure = std::strerror(error);
    } else {
        out.started = true;
        HeldSignals::tool_running(pid);
        if (terminal)
            terminal->relay();
        else
            relay_output(pipe_ends[0], output, out);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        HeldSignals::tool_running(0);
        out.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (!terminal) ::close(pipe_ends[0]);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return out;
}

// A time outside what a DOS date holds, moved to its nearest end (as zip does); false
// when it is inside.
bool clamp_to_dos_range(struct timespec& time) {
    struct tm first {};
    first.tm_year = 80;
    first.tm_mday = 1;
    first.tm_isdst = -1;
    struct tm last {};
    last.tm_year = 207;
    last.tm_mon = 11;
    last.tm_mday = 31;
    last.tm_hour = 23;
    last.tm_min = 59;
    last.tm_sec = 58;
    last.tm_isdst = -1;
    const time_t low = ::mktime(&first);
    const time_t high = ::mktime(&last);
    if (time.tv_sec >= low && time.tv_sec <= high) return false;
    time = {time.tv_sec < low ? low : high, 0};
    return true;
}

// A staging entry: a hard link where the file system allows one, else a copy with the
// original's times, so that update and freshen compare the right dates.
bool stage_file(const StageEntry& entry, const std::string& stage, std::string& failure) {
    const std::string target = join_host_path(stage, entry.name);
    if (entry.name.find('/') != std::string::npos &&
        !make_directories({directory_of(target)}, failure))
        return false;
    struct stat st {};
    const bool known = ::stat(entry.source.c_str(), &st) == 0;
    const bool clamped = known && entry.dos_times && clamp_to_dos_range(st.st_mtim);
    // A link to a file stages the file: the link itself, moved, may point elsewhere.
    if (!clamped &&
        ::linkat(AT_FDCWD, entry.source.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (!copy_whole_file(entry.source, target, failure)) return false;
    if (clamped) {
        const struct timespec times[2] = {st.st_mtim, st.st_mtim};
        utimensat(AT_FDCWD, target.c_str(), times, 0);
    }
    return true;
}

class Run {
  public:
    Run(const Program& program, const Plan& plan) : program_(program), plan_(plan) {}
    ~Run() {
        if (!stage_.empty()) remove_own_temporary(stage_);
        if (!temp_.empty()) remove_own_temporary(temp_);
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    int go() {
        for (const std::string& note : plan_.notes) say(visible_text(note));
        if (plan_.usage) {
            for (const std::string& line : program_.usage) std::printf("%s\n", line.c_str());
            return exit_done;
        }
        for (const std::string& error : plan_.errors) complain(visible_text(error));
        if (plan_.refused) return exit_refused;
        if (!archive_is_regular() || !archive_may_be_written()) return exit_refused;
        if (plan_.own) return carry_out_own(program_.name, plan_);
        if (plan_.zip_reading) return carry_out_zip_reading(program_.name, plan_);
        if (!take_lock()) return exit_refused;
        if (!prepare()) return exit_failed;
        bool tools_done = true;
        for (const HostCommand& command : plan_.commands) {
            // One tool that failed stays failed, whatever a later one does.
            tools_done = run(command) && tools_done;
            // What an unpacking tool did unpack is checked and kept.
            if (!tools_done && !plan_.unpack) return exit_failed;
        }
        if (signalled()) return exit_failed;
        int outcome = plan_.damaged ? exit_failed : plan_.errors.empty() ? exit_done : exit_partly;
        if (plan_.unpack) outcome = std::max(outcome, move_unpacked(tools_done));
        if (!put_back_archive()) return exit_failed;
        if (!move_originals()) outcome = std::max(outcome, exit_partly);
        if (plan_.zip_listing && !list_zip()) outcome = exit_failed;
        return outcome;
    }

  private:
    void say(const std::string& text) const {
        std::printf("%s: %s\n", program_.name.c_str(), text.c_str());
        std::fflush(stdout);
    }
    void complain(const std::string& text) const {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", program_.name.c_str(), text.c_str());
    }
    // A tool handed a FIFO or a device as the archive would wait on it for ever.
    bool archive_is_regular() const {
        struct stat st {};
        if (plan_.archive.empty() || ::stat(plan_.archive.c_str(), &st) != 0 || S_ISREG(st.st_mode))
            return true;
        complain(shown(plan_.archive) + ": not a regular file; nothing done");
        return false;
    }

    // Another user's link at the archive's name is never written through.
    bool archive_may_be_written() const {
        if (!plan_.stage_archive || archive_target(plan_.archive)) return true;
        complain(shown(plan_.archive) +
                 ": another user's link in a shared directory, not followed; nothing done");
        return false;
    }

    // A host path as the user may read it.
    static std::string shown(const std::string& path) { return visible_text(path); }

    // Held until the run's result is in place and its originals are gone.
    bool take_lock() {
        if (!plan_.stage_archive) return true;
        lock_ = lock_archive(program_.name, plan_.archive,
                             archive_target(plan_.archive).value_or(plan_.archive));
        if (!lock_) signalled();
        return lock_.has_value();
    }

    bool prepare() {
        std::string failure;
        if (!make_directories(plan_.make_directories, failure)) {
            complain(failure + "; nothing done");
            return false;
        }
        temp_ = make_own_directory(temporary_root(), archiver_temporaries_prefix);
        if (!plan_.arc_copy.empty() && !write_copy()) return false;
        if (plan_.unpack) return make_unpack_stage();
        // Beside the file the archive is, so that the new one takes its place in one step.
        if (!plan_.archive.empty()) target_ = archive_target(plan_.archive).value_or(plan_.archive);
        if (plan_.stage.empty() && !plan_.stage_archive && !stage_for_temporaries()) return true;
        stage_ = make_own_directory(directory_of(target_), stage_prefix);
        if (stage_.empty()) {
            complain("Cannot create a staging directory beside " + shown(target_) +
                     "; nothing done");
            return false;
        }
        for (const StageEntry& entry : plan_.stage) {
            if (!stage_file(entry, stage_, failure)) {
                complain("Cannot stage " + shown(entry.source) + ": " + failure + "; nothing done");
                return false;
            }
        }
        return !plan_.stage_archive || copy_archive();
    }

    std::string arc_copy() const { return join_host_path(temp_, base_name(plan_.archive)); }

    bool write_copy() {
        std::string failure = "no temporary directory";
        if (!temp_.empty() && write_arc_copy(plan_.archive, plan_.arc_copy, arc_copy(), failure))
            return true;
        complain("Cannot copy " + shown(plan_.archive) + ": " + failure + "; nothing done");
        return false;
    }

    bool stage_for_temporaries() const {
        return std::any_of(plan_.commands.begin(), plan_.commands.end(),
                           [](const HostCommand& command) { return !command.temp_switch.empty(); });
    }

    bool make_unpack_stage() {
        stage_ = make_own_directory(plan_.unpack->destination, stage_prefix);
        if (!stage_.empty()) return true;
        complain("Cannot create a staging directory in " + shown(plan_.unpack->destination) +
                 "; nothing done");
        return false;
    }

    int move_unpacked(bool tools_done) {
        const std::vector<std::string> unnamed = name_unpacked(stage_, plan_.arc_copy);
        for (const std::string& line : unnamed) complain(line);
        const UnpackOutcome moved = move_into(stage_, *plan_.unpack, plan_.kind, ask_as_unzip());
        for (const std::string& line : moved.lines) complain(line);
        if (moved.kept > 0)
            say(std::to_string(moved.kept) + " file(s) exist and are not overwritten");
        if (moved.failed || !tools_done || !unnamed.empty()) return exit_failed;
        return moved.partly ? exit_partly : exit_done;
    }

    // The tool works on a copy; the old archive is read first, to check the new one by.
    bool copy_archive() {
        struct stat st {};
        if (::stat(target_.c_str(), &st) != 0) return true;
        old_archive_ = st;
        old_members_ = read_old_members();
        if (!old_members_) {
            complain(shown(plan_.archive) + ": not an archive this program can read; nothing done");
            return false;
        }
        std::string failure;
        if (!copy_whole_file(target_, staged_archive(), failure)) {
            complain("Cannot copy " + shown(plan_.archive) + ": " + failure + "; nothing done");
            return false;
        }
        ::stat(staged_archive().c_str(), &copied_);
        return true;
    }

    // A ZIP's directory is kept, for the checks of the new archive.
    std::optional<std::vector<Member>> read_old_members() {
        if (plan_.kind != ArchiveKind::zip) return read_members(plan_.kind, target_);
        auto directory = read_zip_file(target_);
        if (!directory) return std::nullopt;
        old_zip_ = ReadZip{target_, std::move(*directory)};
        return zip_members(old_zip_->directory);
    }

    std::string staged_archive() const { return join_host_path(stage_, base_name(plan_.archive)); }

    bool copy_untouched() const {
        struct stat st {};
        return old_archive_ && ::stat(staged_archive().c_str(), &st) == 0 &&
               st.st_ino == copied_.st_ino && st.st_size == copied_.st_size &&
               st.st_mtim.tv_sec == copied_.st_mtim.tv_sec &&
               st.st_mtim.tv_nsec == copied_.st_mtim.tv_nsec;
    }

    // The archive the tool wrote in the staging directory replaces the old one only
    // when it passed a full test and holds every member it should.
    bool put_back_archive() {
        if (!plan_.stage_archive) return true;
        const std::string staged = staged_archive();
        const std::string kept = "; the archive is left as it was";
        struct stat st {};
        if (::stat(staged.c_str(), &st) != 0) {
            complain("No archive after the run" +
                     (old_archive_ ? kept : std::string("; none is made")));
            return false;
        }
        // A ZIP's directory, read once for every check below.
        std::optional<ReadZip> zip;
        if (plan_.kind == ArchiveKind::zip && !copy_untouched()) {
            // The date zip gave the archive (-o: its newest file's) stays.
            const struct timespec times[2] = {st.st_atim, st.st_mtim};
            auto directory = mark_utf8_names(staged);
            if (!directory) {
                complain("The new archive's names cannot be marked as UTF-8" +
                         (old_archive_ ? kept : std::string()));
                return false;
            }
            zip = ReadZip{staged, std::move(*directory)};
            ::utimensat(AT_FDCWD, staged.c_str(), times, 0);
        } else if (plan_.kind == ArchiveKind::zip) {
            if (auto directory = read_zip_file(staged))
                zip = ReadZip{staged, std::move(*directory)};
        }
        // ARC's headers, walked once for every check below.
        std::optional<ArcHeaders> arc;
        if (plan_.kind == ArchiveKind::arc) arc = read_arc_headers(FileBytes(staged));
        std::string failure;
        if (plan_.kind == ArchiveKind::arc && !copy_untouched() &&
            !cut_after_end_marker(staged, arc ? arc->end : 0, failure)) {
            complain("The new archive cannot be ended at its end marker: " + failure +
                     (old_archive_ ? kept : std::string()));
            return false;
        }
        if (!passes_full_test(staged, zip, arc)) {
            complain("The new archive fails its test" + (old_archive_ ? kept : std::string()));
            return false;
        }
        const auto members = new_archive_members(staged, zip, arc);
        if (!members) {
            complain("The new archive cannot be read" + (old_archive_ ? kept : std::string()));
            return false;
        }
        bool sound = true;
        for (const std::string& name :
             lost_members(plan_.kind, old_members_.value_or(std::vector<Member>{}), *members,
                          plan_.removes)) {
            complain(visible_text(name) + ": no longer in the new archive");
            sound = false;
        }
        std::set<std::string> held;
        for (const Member& member : *members) held.insert(member.name);
        for (const std::string& name : plan_.must_hold) {
            if (held.count(name) == 0) {
                complain(visible_text(name) + ": not in the archive after the run");
                sound = false;
            }
        }
        if (!sound) {
            if (old_archive_) complain("The archive is left as it was");
            return false;
        }
        new_members_ = members;
        if (copy_untouched()) return true;
        if (!plan_.backup.empty() && old_archive_ && !keep_backup(target_, plan_.backup, failure))
            say(shown(plan_.backup) + ": " + failure + "; no backup kept");
        if (replace_archive(staged, target_, old_archive_, plan_.keep_archive_time, failure))
            return true;
        complain("Cannot put the new " + shown(plan_.archive) + " in place: " + failure);
        return false;
    }

    // ZIP archives are tested here, the rest by the tool's own test.
    bool passes_full_test(const std::string& staged, const std::optional<ReadZip>& zip,
                          const std::optional<ArcHeaders>& arc) {
        if (plan_.kind == ArchiveKind::zip) {
            std::string failure = "the archive's directory cannot be read";
            const bool sound = zip && test_zip_archive(*zip, old_zip_ ? &*old_zip_ : nullptr,
                                                       password_to_test, failure);
            if (!sound) complain(failure);
            return sound;
        }
        const std::vector<ArcEntry> none;
        const HostCommand command =
            full_test_command(plan_.kind, staged, arc ? arc->entries : none);
        const Spawned test = run_tool(command, ToolOutput::kept);
        if (test.started && test.status == 0) return true;
        const std::string text = visible_text(test.output, Layout::kept);
        std::fwrite(text.data(), 1, text.size(), stderr);
        return false;
    }

    // What the new archive holds, by the directory or headers read for its checks.
    std::optional<std::vector<Member>> new_archive_members(
        const std::string& staged, const std::optional<ReadZip>& zip,
        const std::optional<ArcHeaders>& arc) const {
        if (zip) return zip_members(zip->directory);
        if (plan_.kind != ArchiveKind::arc) return read_members(plan_.kind, staged);
        if (!arc) return std::nullopt;
        return arc_members(arc->entries);
    }

    // A signal came: the program ends by it once its temporaries are gone.
    bool signalled() const {
        const int signal_number = HeldSignals::received();
        if (signal_number == 0) return false;
        complain(std::string("Stopped by SIG") + sigabbrev_np(signal_number) +
                 "; nothing more done");
        return true;
    }

    Spawned run_tool(const HostCommand& command, ToolOutput output) {
        const auto tool = find_tool(command.argv.front());
        if (!tool) {
            Spawned missing;
            const std::string& name = command.argv.front();
            missing.failure =
                (command.needed_for.empty() ? name + " is not installed"
                                            : command.needed_for + ": " + name + " is needed") +
                "; install the package " + package_of(name);
            return missing;
        }
        std::vector<std::string> argv = command.argv;
        for (std::string& word : argv) {
            if (plan_.stage_archive && word == plan_.archive) word = staged_archive();
            if (!plan_.arc_copy.empty() && word == plan_.archive) word = arc_copy();
        }
        if (!command.temp_switch.empty())
            argv.insert(argv.begin() + 1, {command.temp_switch, stage_});
        const std::string directory = command.in_stage ? stage_ : command.directory;
        Spawned spawned = spawn_and_wait(*tool, argv, command, directory, temp_, output);
        if (!spawned.started && spawned.failure.empty()) spawned.failure = "not started";
        if (!spawned.started) spawned.failure = "Cannot start " + *tool + ": " + spawned.failure;
        return spawned;
    }

    bool run(const HostCommand& command) {
        if (signalled()) return false;
        const Spawned spawned = run_tool(command, ToolOutput::shown);
        // An unpacking goes on: what its tools did unpack is checked and kept.
        const std::string after = plan_.unpack ? "" : "; nothing more done";
        if (!spawned.started) {
            complain(spawned.failure + after);
            return false;
        }
        const auto& codes = command.success_codes;
        if (std::find(codes.begin(), codes.end(), spawned.status) != codes.end()) return true;
        complain(command.argv.front() + " ended with status " + std::to_string(spawned.status) +
                 (spawned.status > 128 ? " (killed)" : "") + after);
        return false;
    }

    // An original goes only when the archive, read back, holds its content as it is.
    bool move_originals() {
        if (plan_.moved.empty()) return true;
        if (!new_members_) new_members_ = read_members(plan_.kind, plan_.archive);
        bool all = true;
        for (const MovedFile& file : plan_.moved) {
            if (!new_members_ ||
                !holds_content(plan_.kind, *new_members_, file.stored, file.path)) {
                complain(shown(file.path) + ": kept, since the archive does not hold it as it is");
                all = false;
            } else if (::unlink(file.path.c_str()) != 0) {
                complain(shown(file.path) + ": archived but not deleted: " + std::strerror(errno));
                all = false;
            }
        }
        return all;
    }

    bool list_zip() const {
        const auto directory = read_zip_file(plan_.archive);
        if (!directory) {
            complain(shown(plan_.archive) + ": not a ZIP archive this program can read");
            return false;
        }
        for (const std::string& line :
             format_zip_listing(*directory, *plan_.zip_listing, plan_.archive))
            std::printf("%s\n", line.c_str());
        return true;
    }

    const Program& program_;
    const Plan& plan_;
    std::string stage_;
    std::string temp_;
    std::string target_;
    std::optional<struct stat> old_archive_;
    struct stat copied_ {};
    std::optional<std::vector<Member>> old_members_;
    std::optional<ReadZip> old_zip_;
    std::optional<std::vector<Member>> new_members_;
    std::optional<HostLock> lock_;
};

}  // namespace

int carry_out(const Program& program, const Plan& plan) {
    const HeldSignals held;
    // What runs killed before their end left, beside archives and in destinations.
    remove_dead_temporaries();
    const int outcome = Run(program, plan).go();
    held.end_by_received();
    return outcome;
}

std::optional<std::string> find_tool(const std::string& name) {
    struct stat self {};
    const bool know_self = ::stat("/proc/self/exe", &self) == 0;
    const char* path = std::getenv("PATH");
    std::string_view rest =
        path != nullptr && path[0] != '\0' ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const std::size_t colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        if (dir.starts_with('/')) {
            const std::string candidate = join_host_path(dir, name);
            struct stat st {};
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                ::access(candidate.c_str(), X_OK) == 0 &&
                !(know_self && st.st_dev == self.st_dev && st.st_ino == self.st_ino))
                return candidate;
        }
        if (colon == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(colon + 1);
    }
}

}  // namespace goby::archivers
