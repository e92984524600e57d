/*
 * Carries out a plan: prints its notes, prepares staging and temporary directories, starts the
 * host tools one after another and checks the archive afterwards. Where the plan stages the
 * archive, the tool works on a copy in a directory beside it, and the copy is renamed over the old
 * file once every command has succeeded. Moved originals are deleted after that, each only if the
 * archive lists it. Signals are held for the whole run, so that a stopped run still removes its
 * directories before the program ends.
 */
#include "archivers/runner.h"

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

#include "archivers/archive_readers.h"
#include "archivers/held_signals.h"
#include "archivers/lzh_zoo_runner.h"
#include "archivers/names.h"
#include "archivers/zip_directory.h"
#include "platform/dos_directory.h"
#include "platform/host_temporaries.h"

extern char** environ;

namespace goby::archivers {
namespace {

std::string package_of(const std::string& tool) {
    if (tool == "lsar") return "unar";
    return tool;
}

struct Spawned {
    bool started = false;
    std::string failure;  // why it did not start
    int status = 0;       // the tool's exit status, or 128 + signal
};

// The tool path is used as given, with no PATH search, and an empty directory leaves the child in
// the caller's. The strings of command must outlive the spawn, since argv points into them.
Spawned spawn_and_wait(const std::string& tool, const HostCommand& command,
                       const std::string& directory, const std::string& temp_dir) {
    std::vector<char*> argv;
    for (const std::string& arg : command.argv) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // Tools that leave temporary files behind leave them in our own directory.
    std::vector<std::string> env_store;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "TMPDIR=", 7) != 0) env_store.emplace_back(*entry);
    }
    if (!temp_dir.empty()) env_store.push_back("TMPDIR=" + temp_dir);
    std::vector<char*> envp;
    // Pointers are taken only once env_store is complete, because growing the vector would move
    // the strings they point into.
    for (std::string& entry : env_store) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    if (!command.terminal_input)
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // A signal ignored by the parent stays ignored across exec, so SIGINT and SIGQUIT are put back
    // to their defaults; otherwise the tool could miss a stop from the keyboard.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

    Spawned out;
    pid_t pid = 0;
    const int error = posix_spawn(&pid, tool.c_str(), &actions, &attr, argv.data(), envp.data());
    if (error != 0) {
        out.failure = std::strerror(error);
    } else {
        out.started = true;
        // Set just for the time the child is waited for: once it is reaped, its number can go to
        // another process.
        HeldSignals::tool_running(pid);
        int status = 0;
        // A signal can interrupt the wait; giving up then would lose the child's status.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        HeldSignals::tool_running(0);
        // A tool killed by signal 9 gives 137.
        out.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return out;
}

bool make_directories(const std::string& path, std::string& failure) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) failure = error.message();
    return !error;
}

// A staging entry: a hard link where the file system allows one, else a copy with the
// original's times, so that update and freshen compare the right dates.
bool stage_file(const StageEntry& entry, const std::string& stage, std::string& failure) {
    const std::string target = join_host_path(stage, entry.name);
    if (entry.name.find('/') != std::string::npos &&
        !make_directories(directory_of(target), failure))
        return false;
    // The link is the original under a second name, so removing the stage later leaves the file
    // itself in place.
    if (::link(entry.source.c_str(), target.c_str()) == 0) return true;
    std::error_code error;
    std::filesystem::copy_file(entry.source, target, error);
    if (error) {
        failure = error.message();
        return false;
    }
    struct stat st {};
    if (::stat(entry.source.c_str(), &st) == 0) {
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        utimensat(AT_FDCWD, target.c_str(), times, 0);
    }
    return true;
}

// One run of one plan. It holds references, so program and plan must outlive it; its destructor
// removes the directories on every way out of go().
class Run {
  public:
    Run(const Program& program, const Plan& plan) : program_(program), plan_(plan) {}
    ~Run() {
        std::error_code ignored;
        if (!stage_.empty()) std::filesystem::remove_all(stage_, ignored);
        if (!temp_.empty()) std::filesystem::remove_all(temp_, ignored);
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    int go() {
        for (const std::string& note : plan_.notes) say(note);
        if (plan_.usage) {
            for (const std::string& line : program_.usage) std::printf("%s\n", line.c_str());
            return exit_done;
        }
        for (const std::string& error : plan_.errors) complain(error);
        // Nothing on disk has changed up to here, so a refused plan leaves no trace.
        if (plan_.refused) return exit_refused;
        if (!archive_is_regular()) return exit_refused;
        // Handed over before prepare(), so this class makes no directories for such a plan.
        if (plan_.own) return carry_out_own(program_.name, plan_);
        if (!prepare()) return exit_failed;
        struct stat before {};
        // Taken before any tool runs: it tells a new archive from an old one and holds the times
        // that keep_archive_time restores.
        const bool had_archive = ::stat(plan_.archive.c_str(), &before) == 0;
        for (const HostCommand& command : plan_.commands) {
            if (!run(command)) return exit_failed;
        }
        // A signal that came during the last command is noticed before the rename, so the old
        // archive stays in place.
        if (signalled() || !put_back_archive()) return exit_failed;
        if (!had_archive && stage_for_temporaries()) give_usual_mode();
        int outcome = plan_.errors.empty() ? exit_done : exit_partly;
        if (!check_and_move()) outcome = exit_failed;
        // Done after the rename, which would otherwise bring in the times of the new file.
        if (plan_.keep_archive_time && had_archive) {
            const struct timespec times[2] = {before.st_atim, before.st_mtim};
            utimensat(AT_FDCWD, plan_.archive.c_str(), times, 0);
        }
        if (plan_.zip_listing && !list_zip()) outcome = exit_failed;
        return outcome;
    }

  private:
    void say(const std::string& text) const {
        std::printf("%s: %s\n", program_.name.c_str(), text.c_str());
        std::fflush(stdout);
    }
    void complain(const std::string& text) const {
        // stdout is buffered; flushing it first keeps the two streams in order on one terminal.
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", program_.name.c_str(), text.c_str());
    }

    // A tool handed a FIFO or a device as the archive would wait on it for ever.
    bool archive_is_regular() const {
        struct stat st {};
        // An archive that does not exist yet passes, as does a plan without one. stat follows
        // links, so a link to a regular file passes too.
        if (plan_.archive.empty() || ::stat(plan_.archive.c_str(), &st) != 0 || S_ISREG(st.st_mode))
            return true;
        complain(plan_.archive + ": not a regular file; nothing done");
        return false;
    }

    bool prepare() {
        std::string failure;
        for (const std::string& dir : plan_.make_directories) {
            if (!make_directories(dir, failure)) {
                complain("Cannot create " + dir + ": " + failure + "; nothing done");
                return false;
            }
        }
        // An empty result is let through: spawn_and_wait then gives the tools no TMPDIR.
        temp_ = make_own_directory(temporary_root(), archiver_temporaries_prefix);
        // Runs killed before their end left their stage directories here.
        if (!plan_.archive.empty())
            remove_dead_temporaries(directory_of(plan_.archive), stage_prefix);
        if (plan_.stage.empty() && !plan_.stage_archive && !stage_for_temporaries()) return true;
        // Beside the archive, and so normally on its file system: neither the final rename nor a
        // hard link can cross file systems.
        stage_ = make_own_directory(directory_of(plan_.archive), stage_prefix);
        if (stage_.empty()) {
            complain("Cannot create a staging directory beside " + plan_.archive +
                     "; nothing done");
            return false;
        }
        for (const StageEntry& entry : plan_.stage) {
            if (!stage_file(entry, stage_, failure)) {
                complain("Cannot stage " + entry.source + ": " + failure + "; nothing done");
                return false;
            }
        }
        struct stat st {};
        // A copy and not a link, so that a tool writing in place cannot touch the old archive. A
        // missing archive is passed over. copy_file fails on an existing target, so a staged file
        // with the archive's own name stops the run.
        if (plan_.stage_archive && ::stat(plan_.archive.c_str(), &st) == 0) {
            std::error_code error;
            std::filesystem::copy_file(plan_.archive, staged_archive(), error);
            if (error) {
                complain("Cannot copy " + plan_.archive + ": " + error.message() +
                         "; nothing done");
                return false;
            }
        }
        return true;
    }

    bool stage_for_temporaries() const {
        return std::any_of(plan_.commands.begin(), plan_.commands.end(),
                           [](const HostCommand& command) { return !command.temp_switch.empty(); });
    }

    // A new archive that a tool wrote as a temporary of the staging directory has the
    // temporary's mode 0600; made in place, it would have had the umask's.
    void give_usual_mode() const {
        // The mask can be read only by setting it, so it is zero for a moment in the whole process
        // and then restored. With a mask of 022 the archive gets mode 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(plan_.archive.c_str(), 0666 & ~mask);
    }

    std::string staged_archive() const { return join_host_path(stage_, base_name(plan_.archive)); }

    // The archive the tool wrote in the staging directory replaces the old one.
    bool put_back_archive() {
        struct stat st {};
        if (!plan_.stage_archive || ::stat(staged_archive().c_str(), &st) != 0) return true;
        // rename swaps the file in one step, so others see either the old archive or the whole new
        // one.
        if (::rename(staged_archive().c_str(), plan_.archive.c_str()) == 0) return true;
        complain("Cannot put the new " + plan_.archive + " in place: " + std::strerror(errno));
        return false;
    }

    // A signal came: the program ends by it once its temporaries are gone.
    bool signalled() const {
        const int signal_number = HeldSignals::received();
        if (signal_number == 0) return false;
        complain(std::string("Stopped by SIG") + sigabbrev_np(signal_number) +
                 "; nothing more done");
        return true;
    }

    bool run(const HostCommand& command) {
        // Checked before each command, so that a signal during one tool keeps the next from
        // starting.
        if (signalled()) return false;
        const auto tool = find_tool(command.argv.front());
        if (!tool) {
            complain(command.argv.front() + " is not installed; install the package " +
                     package_of(command.argv.front()) + " (nothing more done)");
            return false;
        }
        const std::string directory = command.in_stage ? stage_ : command.directory;
        HostCommand given = command;
        // The switch and the directory go in as two words right behind the tool's name, ahead of
        // its other arguments. This changes a copy, since the plan is const.
        if (!command.temp_switch.empty())
            given.argv.insert(given.argv.begin() + 1, {command.temp_switch, stage_});
        const Spawned spawned = spawn_and_wait(*tool, given, directory, temp_);
        if (!spawned.started) {
            complain("Cannot start " + *tool + ": " + spawned.failure);
            return false;
        }
        const auto& codes = command.success_codes;
        if (std::find(codes.begin(), codes.end(), spawned.status) != codes.end()) return true;
        complain(command.argv.front() + " ended with status " + std::to_string(spawned.status) +
                 (spawned.status > 128 ? " (killed)" : "") + "; nothing more done");
        return false;
    }

    // A tool's status 0 is not proof: the archive must hold what was asked, and only
    // then is a moved original deleted.
    bool check_and_move() {
        if (plan_.must_hold.empty() && plan_.moved.empty()) return true;
        const auto members = archive_members(plan_.kind, plan_.archive);
        if (!members) {
            complain("The archive " + plan_.archive + " cannot be read after the run");
            return false;
        }
        // Names are compared exactly, case included. A failure does not end the loops: each moved
        // file is judged on its own, and those the archive holds are still deleted.
        const std::set<std::string> held(members->begin(), members->end());
        bool all = true;
        for (const std::string& name : plan_.must_hold) {
            if (held.count(name) == 0) {
                complain(name + ": not in the archive after the run");
                all = false;
            }
        }
        for (const MovedFile& file : plan_.moved) {
            if (held.count(file.stored) == 0) {
                complain(file.path + ": kept, since the archive does not hold it");
                all = false;
            } else if (::unlink(file.path.c_str()) != 0) {
                complain(file.path + ": archived but not deleted: " + std::strerror(errno));
                all = false;
            }
        }
        return all;
    }

    bool list_zip() const {
        const auto directory = read_zip_file(plan_.archive);
        if (!directory) {
            complain(plan_.archive + ": not a ZIP archive this program can read");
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
};

}  // namespace

int carry_out(const Program& program, const Plan& plan) {
    const HeldSignals held;
    // Run is a temporary, destroyed at the end of this statement, so its directories are removed
    // before end_by_received can end the program.
    const int outcome = Run(program, plan).go();
    held.end_by_received();
    return outcome;
}

std::optional<std::vector<std::string>> archive_members(ArchiveKind kind, const std::string& path) {
    if (kind == ArchiveKind::zip) {
        const auto directory = read_zip_file(path);
        if (!directory) return std::nullopt;
        std::vector<std::string> names;
        for (const ZipEntry& entry : directory->entries) names.push_back(entry.name);
        return names;
    }
    // Covers ARC and LZH; a ZOO archive gives none, so a ZOO plan cannot use must_hold or moved.
    return read_member_names(kind, path);
}

// Walks PATH in order and returns the first candidate that is a regular, executable file. The
// program passes over itself, compared by device and inode so that links are seen through: a link
// to it under a tool's name would otherwise make it start itself.
std::optional<std::string> find_tool(const std::string& name) {
    struct stat self {};
    const bool know_self = ::stat("/proc/self/exe", &self) == 0;
    const char* path = std::getenv("PATH");
    std::string_view rest =
        path != nullptr && path[0] != '\0' ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const std::size_t colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        // Relative and empty entries are skipped, so "/a:bin:/b" searches /a and /b. The result
        // has to be absolute because the child may start in another directory.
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
