#include "archiver_programs/zip_reading.h"

#include <fnmatch.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <vector>

#include "archiver_programs/contained_unpack.h"
#include "archiver_programs/held_signals.h"
#include "archiver_programs/runner.h"
#include "archiver_programs/visible_text.h"
#include "archiver_programs/zip_reader.h"
#include "platform/dos/host_temporaries.h"

namespace goby::archivers {
namespace {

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
        ContainedWriter writer(run_.destination, run_.existing, ask_replace());
        writer_ = &writer;
        ZipMemberInfo info;
        bool any = false;
        while (!ending()) {
            const ZipReader::Step step = reader.next(info);
            if (step == ZipReader::Step::end) break;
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
        for (const std::string& dir : plan_.make_directories) {
            std::error_code error;
            std::filesystem::create_directories(dir, error);
            if (error) {
                complain("Cannot create " + visible_text(dir) + ": " + error.message() +
                         "; nothing done");
                return false;
            }
        }
        // Runs killed before their end left the member they were placing here.
        remove_dead_temporaries(run_.destination, {stage_prefix});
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
    AskReplace ask_replace() {
        return [this](const std::string& shown) {
            if (all_ || none_) return all_;
            std::printf("%s exists; replace it? [y]es, [n]o, [A]ll, [N]one: ", shown.c_str());
            std::fflush(stdout);
            char answer[16] = "";
            if (std::fgets(answer, sizeof answer, stdin) == nullptr) return false;
            all_ = answer[0] == 'A';
            none_ = answer[0] == 'N';
            return all_ || answer[0] == 'y' || answer[0] == 'Y';
        };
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
                complain(name + ": damaged (" + reader.failure() + ")" + tail);
                break;
            case ZipReader::Data::stopped:
                break;
        }
        if (data != ZipReader::Data::stopped || ending()) failed_ = true;
        return true;
    }

    void test(ZipReader& reader, const ZipMemberInfo& info) {
        const ZipReader::Data data = reader.read([](std::string_view) { return !ending(); });
        if (!read_failed(reader, info, data, "") && info.type != ZipMemberInfo::Type::directory)
            say("Tested " + visible_text(info.name) + ": OK");
    }

    void show(ZipReader& reader, const ZipMemberInfo& info) {
        if (info.type != ZipMemberInfo::Type::file) return;
        VisibleStream stream(Layout::kept);
        const ZipReader::Data data = reader.read([&stream](std::string_view block) {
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
        const ZipReader::Data data = reader.read([&](std::string_view block) {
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
    bool partly_ = false;
    bool failed_ = false;
    bool all_ = false;
    bool none_ = false;
};

}  // namespace

int carry_out_zip_reading(const std::string& program, const Plan& plan) {
    return ZipReadingRun(program, plan).go();
}

}  // namespace goby::archivers
