#include "archiver_programs/zip_reading.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "archiver_programs/contained_unpack.h"
#include "archiver_programs/held_signals.h"
#include "archiver_programs/host_files.h"
#include "archiver_programs/runner.h"
#include "archiver_programs/visible_text.h"
#include "archiver_programs/zip_directory.h"
#include "archiver_programs/zip_reader.h"
#include "platform/dos/host_temporaries.h"

extern char** environ;

namespace goby::archivers {
namespace {

using Sink = std::function<bool(std::string_view)>;

// unzip's patterns name a member exactly when its wildcards are escaped; an escaped
// "-" first is a name, never a switch.
std::string exact_pattern(const std::string& name) {
    std::string out = name.starts_with('-') ? "\\" : "";
    for (const char c : name) {
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// A member in a method libarchive lacks, decoded by unzip into the sink; unzip checks
// its CRC, and the size is checked here (a name given twice would bring both members).
bool from_unzip(const std::string& archive, const ZipMemberInfo& info, const Sink& sink,
                std::string& why) {
    const auto unzip = find_tool("unzip");
    if (!unzip) {
        why = "its method needs unzip, which is not installed";
        return false;
    }
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        why = std::strerror(errno);
        return false;
    }
    const std::string pattern = exact_pattern(info.name);
    std::vector<std::string> args{"unzip", "-p", "-qq", archive, pattern};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, unzip->c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (error != 0) {
        ::close(ends[0]);
        why = "unzip cannot be started: " + std::string(std::strerror(error));
        return false;
    }
    HeldSignals::tool_running(pid);
    std::uint64_t size = 0;
    bool taken = true;
    char block[1 << 16];
    while (taken) {
        const ssize_t got = ::read(ends[0], block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        size += static_cast<std::uint64_t>(got);
        taken = sink(std::string_view(block, static_cast<std::size_t>(got)));
    }
    ::close(ends[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    HeldSignals::tool_running(0);
    if (!taken) return false;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        why = "unzip finds it damaged";
        return false;
    }
    if (size != info.size) {
        why = "unzip gives " + std::to_string(size) + " bytes, not " + std::to_string(info.size);
        return false;
    }
    return true;
}

class ZipReadingRun {
  public:
    ZipReadingRun(const std::string& program, const Plan& plan)
        : program_(program),
          plan_(plan),
          run_(*plan.zip_reading),
          mask_used_(run_.members.size(), false) {}

    int go() {
        if (!plan_.errors.empty()) partly_ = true;
        if (run_.command == ZipReadCommand::unpack && !make_destination()) return exit_failed;
        ZipReader reader(plan_.archive, member_password);
        ContainedWriter writer(run_.destination, run_.existing, ask_as_unzip());
        writer_ = &writer;
        ZipMemberInfo info;
        bool any = false;
        while (!ending()) {
            const ZipReader::Step step = reader.next(info);
            if (step == ZipReader::Step::end) break;
            if (step == ZipReader::Step::broken && !any && holds_no_members()) break;
            if (step == ZipReader::Step::broken) {
                complain(visible_text(plan_.archive) +
                         (any ? " is damaged: " : ": not a ZIP archive this program can read: ") +
                         reader.failure());
                failed_ = true;
                break;
            }
            any = true;
            if (!wanted(info.name)) continue;
            switch (run_.command) {
                case ZipReadCommand::test:
                    test(reader, info);
                    break;
                case ZipReadCommand::screen:
                    show(reader, info);
                    break;
                case ZipReadCommand::unpack:
                    unpack(reader, info);
                    break;
            }
            report_writer();
        }
        if (ending()) return exit_failed;
        for (std::size_t i = 0; i < run_.members.size(); ++i) {
            if (!mask_used_[i]) {
                complain(visible_text(run_.members[i]) + ": no member of that name");
                partly_ = true;
            }
        }
        const UnpackOutcome& outcome = writer.outcome();
        if (outcome.kept > 0)
            say(std::to_string(outcome.kept) + " file(s) exist and are not overwritten");
        if (failed_ || outcome.failed) return exit_failed;
        return partly_ || outcome.partly ? exit_partly : exit_done;
    }

  private:
    void say(const std::string& text) const {
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
    }
    void complain(const std::string& text) const {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", program_.c_str(), text.c_str());
    }
    // A signal came that ends the program once it has stopped where it stands.
    static bool ending() { return HeldSignals::received() != 0; }

    bool make_destination() const {
        std::string failure;
        if (!make_directories(plan_.make_directories, failure)) {
            complain(failure + "; nothing done");
            return false;
        }
        return true;
    }

    // An archive of its end record alone, which libarchive does not take for one.
    bool holds_no_members() const {
        const auto directory = read_zip_file(plan_.archive);
        if (!directory || !directory->entries.empty()) return false;
        say(visible_text(plan_.archive) + ": the archive holds no members");
        return true;
    }

    bool wanted(const std::string& name) {
        bool wanted = run_.members.empty();
        for (std::size_t i = 0; i < run_.members.size(); ++i) {
            if (::fnmatch(run_.members[i].c_str(), name.c_str(), FNM_CASEFOLD) == 0)
                wanted = mask_used_[i] = true;
        }
        return wanted;
    }

    // Asked as unzip asks, whose answers users know: All and None end the asking.
    // The member's data, through libarchive or, for a method it lacks, unzip.
    ZipReader::Data read_member(ZipReader& reader, const ZipMemberInfo& info, const Sink& sink) {
        bool any = false;
        const ZipReader::Data data = reader.read([&](std::string_view block) {
            any = true;
            return sink(block);
        });
        if (data != ZipReader::Data::damaged || any || info.encrypted || !reader.unknown_method())
            return data;
        std::string why;
        if (from_unzip(plan_.archive, info, sink, why)) return ZipReader::Data::whole;
        if (why.empty()) return ZipReader::Data::stopped;
        unknown_method_failure_ = why;
        return ZipReader::Data::damaged;
    }

    // Why a member's data was not had whole, as a line; false when it was.
    bool read_failed(ZipReader& reader, const ZipMemberInfo& info, ZipReader::Data data,
                     const std::string& tail) {
        const std::string name = visible_text(info.name);
        switch (data) {
            case ZipReader::Data::whole:
                return false;
            case ZipReader::Data::needs_password:
                complain(name + ": encrypted; a password is needed" +
                         (::isatty(0) == 1 ? "" : " and there is no terminal to ask it on") + tail);
                break;
            case ZipReader::Data::wrong_password:
                complain(name + ": encrypted; the password given does not open it" + tail);
                break;
            case ZipReader::Data::damaged:
                complain(
                    name + ": damaged (" +
                    (unknown_method_failure_.empty() ? reader.failure() : unknown_method_failure_) +
                    ")" + tail);
                unknown_method_failure_.clear();
                break;
            case ZipReader::Data::stopped:
                break;
        }
        if (data != ZipReader::Data::stopped || ending()) failed_ = true;
        return true;
    }

    void test(ZipReader& reader, const ZipMemberInfo& info) {
        const ZipReader::Data data =
            read_member(reader, info, [](std::string_view) { return !ending(); });
        if (!read_failed(reader, info, data, "") && info.type != ZipMemberInfo::Type::directory)
            say("Tested " + visible_text(info.name) + ": OK");
    }

    void show(ZipReader& reader, const ZipMemberInfo& info) {
        if (info.type != ZipMemberInfo::Type::file) return;
        VisibleStream stream(Layout::kept);
        const ZipReader::Data data = read_member(reader, info, [&stream](std::string_view block) {
            const std::string text = stream.feed(block);
            std::fwrite(text.data(), 1, text.size(), stdout);
            return !ending();
        });
        const std::string rest = stream.finish();
        std::fwrite(rest.data(), 1, rest.size(), stdout);
        std::fflush(stdout);
        read_failed(reader, info, data, "");
    }

    void unpack(ZipReader& reader, const ZipMemberInfo& info) {
        const std::string name = visible_text(info.name);
        if (info.type == ZipMemberInfo::Type::link) {
            complain(name + ": a link (DOS archives hold none); not unpacked");
            partly_ = true;
            return;
        }
        if (info.type == ZipMemberInfo::Type::other) {
            complain(name + ": not a plain file; not unpacked");
            partly_ = true;
            return;
        }
        const InsideName inside = inside_name(info.name);
        if (inside.path.empty()) {
            complain(no_name_left_line(info.name));
            partly_ = true;
            return;
        }
        if (inside.dropped) {
            complain(dropped_parts_line(info.name, inside.path));
            partly_ = true;
        }
        if (info.type == ZipMemberInfo::Type::directory) {
            writer_->make_directory(inside.path, info.name);
            return;
        }
        if (!placed_.insert(inside.path).second) {
            complain(second_member_line(info.name));
            partly_ = true;
            return;
        }
        // The file is begun with its first block: a member that cannot be opened (no
        // password) leaves nothing, not even its directory.
        ContainedWriter::Begin begun = ContainedWriter::Begin::refused;
        bool started = false;
        const auto start = [&] {
            started = true;
            begun = writer_->begin(inside.path, info.name, info.mtime, info.mode);
            return begun == ContainedWriter::Begin::writing;
        };
        const ZipReader::Data data = read_member(reader, info, [&](std::string_view block) {
            if (!started && !start()) return false;
            return writer_->write(block) && !ending();
        });
        if (data == ZipReader::Data::stopped && !ending()) return;
        if (read_failed(reader, info, data, "; not unpacked")) {
            writer_->abandon();
            return;
        }
        if (!started && !start()) return;
        writer_->finish();
    }

    // Lines of the placing, as they come.
    void report_writer() {
        std::vector<std::string>& lines = writer_->outcome().lines;
        for (const std::string& line : lines) complain(line);
        lines.clear();
    }

    const std::string& program_;
    const Plan& plan_;
    const ZipReading& run_;
    std::vector<bool> mask_used_;
    ContainedWriter* writer_ = nullptr;
    std::set<std::string> placed_;
    std::string unknown_method_failure_;
    bool partly_ = false;
    bool failed_ = false;
};

}  // namespace

int carry_out_zip_reading(const std::string& program, const Plan& plan) {
    return ZipReadingRun(program, plan).go();
}

}  // namespace goby::archivers
