#include "archiver_programs/lzh_zoo_runner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <vector>

#include "archiver_programs/archive_check.h"
#include "archiver_programs/archive_lock.h"
#include "archiver_programs/contained_unpack.h"
#include "archiver_programs/descriptors.h"
#include "archiver_programs/held_signals.h"
#include "archiver_programs/host_files.h"
#include "archiver_programs/lzh_zoo_archive.h"
#include "archiver_programs/names.h"
#include "archiver_programs/runner.h"
#include "archiver_programs/visible_text.h"
#include "platform/dos/dos_directory.h"
#include "platform/dos/host_temporaries.h"
#include "platform/dos/regular_file.h"

namespace goby::archivers {
namespace {

// A file to be packed as it is when the line is taken, or why it cannot be read.
std::optional<struct stat> file_info(const std::string& path, std::string& error) {
    struct stat info {};
    const FileDescriptor fd(open_regular_file(path));
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0) {
        error = errno == EINVAL ? "not a regular file" : std::strerror(errno);
        return std::nullopt;
    }
    return info;
}

std::string ratio_text(std::uint64_t packed, std::uint64_t size) {
    if (size == 0) return "  0%";
    char text[16];
    std::snprintf(text, sizeof text, "%3d%%",
                  static_cast<int>(100 - (packed * 100 + size / 2) / size));
    return text;
}

std::string date_text(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
    return text;
}

// The members of an archive in order, for the list, the test and the unpacking, each
// header read where it lies and its data decoded in blocks.
class Members {
  public:
    Members(const ByteSource& source, bool zoo) {
        if (zoo)
            zoo_.emplace(source);
        else
            lzh_.emplace(source);
    }
    std::optional<PackedMember> next() { return lzh_ ? lzh_->next() : zoo_->next(); }
    bool unpack(const ContentSink& sink) { return lzh_ ? lzh_->unpack(sink) : zoo_->unpack(sink); }
    bool test() { return lzh_ ? lzh_->test() : zoo_->test(); }
    std::string damage() const { return lzh_ ? lzh_->damage() : zoo_->damage(); }

  private:
    std::optional<LzhReader> lzh_;
    std::optional<ZooReader> zoo_;
};

// On a terminal, a member that takes long shows how far it is on one line, which the
// member's own line replaces once it is done.
class MemberProgress {
  public:
    explicit MemberProgress(bool quiet) : terminal_(!quiet && ::isatty(STDOUT_FILENO) == 1) {}

    void begin(const std::string& name) {
        name_ = name;
        started_ = std::chrono::steady_clock::now();
        percent_ = -1;
        done_ = 0;
        doing_ = "Packing ";
    }
    void show(std::uint64_t done, std::uint64_t size) {
        // Read again from its start: stored, since packing did not shrink it.
        if (done <= done_) doing_ = "Storing ";
        done_ = done;
        if (!terminal_ || size == 0) return;
        if (std::chrono::steady_clock::now() - started_ < std::chrono::milliseconds(500)) return;
        const int percent = static_cast<int>(done * 100 / size);
        if (percent == percent_) return;
        percent_ = percent;
        const std::string text = doing_ + name_ + ": " + std::to_string(percent) + "%";
        width_ = std::max(width_, text.size());
        std::printf("\r%s", text.c_str());
        std::fflush(stdout);
    }
    // The line that stands for the member, over what showed how far it was.
    std::string over(const std::string& line) {
        if (width_ == 0) return line;
        std::string text = "\r" + line;
        if (line.size() < width_) text += std::string(width_ - line.size(), ' ');
        width_ = 0;
        return text;
    }
    // Before another line: what showed how far it was ends.
    void end() {
        if (width_ == 0) return;
        std::printf("\n");
        width_ = 0;
    }

  private:
    const bool terminal_;
    std::string name_;
    std::string doing_;
    std::uint64_t done_ = 0;
    std::chrono::steady_clock::time_point started_;
    int percent_ = -1;
    std::size_t width_ = 0;
};

std::string unknown_method(const PackedMember& member) {
    return visible_text(member.name) + ": packed by " + visible_text(member.method) +
           ", a method this program does not read";
}

std::string open_error() {
    return errno == EINVAL ? "not a regular file" : std::strerror(errno);
}

// A member named by a word of the line: its whole stored name, or a DOS mask of its
// last part.
bool names_member(const std::string& word, const PackedMember& member) {
    return word == member.name || dos_match(word, base_name(member.name));
}

class OwnRun {
  public:
    OwnRun(const std::string& program, const Plan& plan)
        : program_(program), plan_(plan), run_(*plan.own), zoo_(plan.kind == ArchiveKind::zoo) {}

    int go() {
        outcome_ = plan_.errors.empty() ? exit_done : exit_partly;
        switch (run_.command) {
            case OwnCommand::list:
                return list();
            case OwnCommand::test:
                return test();
            case OwnCommand::extract:
                return extract();
            default:
                return write();
        }
    }

  private:
    void say(const std::string& text) const {
        if (run_.quiet) return;
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
    }
    void complain(const std::string& text) const {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", program_.c_str(), text.c_str());
    }
    void partly() {
        if (outcome_ == exit_done) outcome_ = exit_partly;
    }
    // A signal came that ends the program once it has stopped where it stands.
    static bool ending() { return HeldSignals::received() != 0; }

    // The archive as it is; false when it cannot be read (and a line says why).
    bool opened(const FileBytes& file) const {
        if (file.is_open()) return true;
        complain(visible_text(plan_.archive) + ": cannot be read (" + open_error() + ")");
        return false;
    }

    void report_damage(const std::string& damage) const {
        complain(visible_text(plan_.archive) + " is damaged: " + visible_text(damage));
    }

    int list() {
        const FileBytes file(plan_.archive);
        if (!opened(file)) return exit_failed;
        Members members(file, zoo_);
        say(" Original    Packed Ratio Date       Time  Method CRC  Name");
        say("--------- --------- ----- ---------- ----- ------ ---- ----");
        std::uint64_t size = 0, packed = 0;
        int count = 0;
        while (const auto member = members.next()) {
            if (member->deleted) continue;
            char line[96];
            std::snprintf(line, sizeof line, "%9llu %9llu %5s %s %-6s %04x ",
                          static_cast<unsigned long long>(member->size),
                          static_cast<unsigned long long>(member->packed_size),
                          ratio_text(member->packed_size, member->size).c_str(),
                          date_text(member->mtime).c_str(), member->method.c_str(), member->crc);
            std::string name = visible_text(member->name);
            if (zoo_ && member->short_name != member->name)
                name += "  (" + visible_text(member->short_name) + ")";
            say(line + name);
            std::string_view comment = member->comment;
            while (!comment.empty()) {
                const std::size_t end = comment.find('\n');
                say("  " + visible_text(comment.substr(0, end)));
                comment.remove_prefix(end == std::string_view::npos ? comment.size() : end + 1);
            }
            size += member->size;
            packed += member->packed_size;
            ++count;
        }
        char total[96];
        std::snprintf(total, sizeof total, "%9llu %9llu %5s %d member%s",
                      static_cast<unsigned long long>(size),
                      static_cast<unsigned long long>(packed), ratio_text(packed, size).c_str(),
                      count, count == 1 ? "" : "s");
        say("--------- --------- -----");
        say(total);
        if (!members.damage().empty()) {
            report_damage(members.damage());
            return exit_failed;
        }
        return outcome_;
    }

    int test() {
        const FileBytes file(plan_.archive);
        if (!opened(file)) return exit_failed;
        Members members(file, zoo_);
        bool sound = true;
        while (const auto member = members.next()) {
            if (ending()) return exit_failed;
            if (member->deleted || member->directory || member->link) continue;
            if (!zoo_ && !lzh_method_known(member->method)) {
                complain(unknown_method(*member));
                sound = false;
            } else if (members.test()) {
                say("Tested " + visible_text(member->name) + ": OK");
            } else {
                complain(visible_text(member->name) + ": damaged (fails its CRC check)");
                sound = false;
            }
        }
        if (!members.damage().empty()) {
            report_damage(members.damage());
            sound = false;
        }
        return sound ? outcome_ : exit_failed;
    }

    // ---- Unpacking -------------------------------------------------------------------

    enum class Placed { written, kept, refused, failed, stopped };

    // Replaced only when the user answers yes; without a terminal, kept. shown: visible.
    bool may_replace(const std::string& shown) const {
        if (!run_.ask) {
            say(shown + ": exists; kept");
            return false;
        }
        std::printf("%s exists; overwrite it (y/n)? ", shown.c_str());
        std::fflush(stdout);
        std::string answer;
        std::getline(std::cin, answer);
        if (!answer.empty() && (answer[0] == 'y' || answer[0] == 'Y')) return true;
        say(shown + ": kept");
        return false;
    }

    // The member decoded straight into the writer's file beside its place: it never
    // stands half written or damaged under its name. A signal that ends the program
    // stops it within the member, whose file is dropped.
    Placed place(ContainedWriter& writer, const PackedMember& member, const std::string& path,
                 Members& members) const {
        switch (writer.begin(path, path, member.mtime, member.mode)) {
            case ContainedWriter::Begin::writing:
                break;
            case ContainedWriter::Begin::kept:
                return Placed::kept;
            case ContainedWriter::Begin::refused:
                return Placed::refused;
            case ContainedWriter::Begin::failed:
                return Placed::failed;
        }
        bool written = true;
        const bool sound = members.unpack([&](std::string_view block) {
            written = writer.write(block);
            return written && !ending();
        });
        if (!written) return Placed::failed;
        if (!sound) {
            writer.abandon();
            if (ending()) return Placed::stopped;
            complain(visible_text(member.name) + ": damaged (fails its CRC check); not unpacked");
            return Placed::failed;
        }
        switch (writer.finish()) {
            case ContainedWriter::Finish::placed:
                return Placed::written;
            case ContainedWriter::Finish::kept:
                say(visible_text(path) + ": exists; kept");
                return Placed::kept;
            case ContainedWriter::Finish::failed:
                break;
        }
        return Placed::failed;
    }

    // What the writer has to say, as it comes.
    void report(ContainedWriter& writer) const {
        std::vector<std::string>& lines = writer.outcome().lines;
        for (const std::string& line : lines) complain(line);
        lines.clear();
    }

    int extract() {
        const FileBytes file(plan_.archive);
        if (!opened(file)) return exit_failed;
        if (std::string failure; !make_directories(plan_.make_directories, failure)) {
            complain(failure + "; nothing done");
            return exit_failed;
        }
        ContainedWriter writer(run_.destination, run_.overwrite ? Existing::replace : Existing::ask,
                               [this](const std::string& shown) { return may_replace(shown); });
        if (writer.destination_error() != 0) {
            complain("Cannot open " + visible_text(run_.destination) + ": " +
                     std::strerror(writer.destination_error()));
            return exit_failed;
        }
        Members members(file, zoo_);
        bool failed = false;
        std::vector<bool> word_used(run_.members.size(), false);
        std::set<std::string> placed_paths;
        while (const auto member = members.next()) {
            // A signal that ends the program stops it where it stands: each member
            // already placed is whole.
            if (ending()) return exit_failed;
            if (member->deleted) continue;
            bool wanted = run_.members.empty();
            for (std::size_t i = 0; i < run_.members.size(); ++i) {
                if (names_member(run_.members[i], *member)) wanted = word_used[i] = true;
            }
            if (!wanted) continue;
            const std::string name = visible_text(member->name);
            if (member->link) {
                complain(name + ": a link; passed over");
                partly();
                continue;
            }
            const InsideName inside = inside_name(member->name);
            if (inside.path.empty()) {
                complain(no_name_left_line(member->name));
                partly();
                continue;
            }
            // As unzip does, a name unpacked otherwise than it is stored is a warning.
            if (inside.dropped) {
                complain(dropped_parts_line(member->name, inside.path));
                partly();
            }
            if (member->directory) {
                if (!writer.make_directory(inside.path, inside.path)) partly();
                report(writer);
                continue;
            }
            if (!zoo_ && !lzh_method_known(member->method)) {
                complain(unknown_method(*member) + "; not unpacked");
                failed = true;
                continue;
            }
            if (!placed_paths.insert(inside.path).second) {
                complain(second_member_line(member->name));
                partly();
                continue;
            }
            const Placed placed = place(writer, *member, inside.path, members);
            report(writer);
            if (placed == Placed::stopped) return exit_failed;
            if (placed == Placed::written) say("Unpacked " + visible_text(inside.path));
            // Refused by the rules, a member is one not taken; one damaged or that could
            // not be written fails the run.
            if (placed == Placed::refused) partly();
            if (placed == Placed::failed) failed = true;
        }
        for (std::size_t i = 0; i < run_.members.size(); ++i) {
            if (!word_used[i]) {
                complain(visible_text(run_.members[i]) + ": no such member");
                partly();
            }
        }
        if (!members.damage().empty()) {
            report_damage(members.damage());
            failed = true;
        }
        return failed ? exit_failed : outcome_;
    }

    // ---- Writing ---------------------------------------------------------------------

    // A member of the new archive, in its order: one that stays as it is, or a file to
    // be packed (in the place of the member it replaces).
    struct Entry {
        PackedMember member;  // as the old archive holds it
        const ArchiveFile* file = nullptr;
        struct stat info {};  // the file's, when the line was taken
        bool replaces = false;
    };

    struct Taken {
        const ArchiveFile* file;
        std::uint64_t size;
        std::uint16_t crc;
        struct stat info;
    };

    std::int64_t stored_time(std::int64_t seconds) const {
        return zoo_ ? zoo_stored_time(seconds) : seconds;
    }

    // The files the line takes, where each goes; packed only as the archive is written.
    bool take_files(std::vector<Entry>& entries) {
        bool changed = false;
        for (const ArchiveFile& file : run_.files) {
            if (ending()) return changed;
            std::string error;
            const auto info = file_info(file.path, error);
            if (!info) {
                complain(visible_text(file.path) + ": cannot be read (" + error + "); not taken");
                partly();
                continue;
            }
            Entry* old = nullptr;
            for (Entry& entry : entries)
                if (!entry.member.deleted && entry.member.name == file.stored) old = &entry;
            // A move never replaces a member: its content may be all that is left of a
            // file moved before (two marked files of one name, one run each).
            if (old != nullptr && run_.move) {
                complain(visible_text(file.path) + ": kept, since the archive already holds " +
                         visible_text(file.stored));
                partly();
                continue;
            }
            const bool by_date =
                run_.command == OwnCommand::update || run_.command == OwnCommand::freshen;
            if (old != nullptr && by_date &&
                stored_time(info->st_mtim.tv_sec) <= old->member.mtime) {
                say(visible_text(file.stored) + ": not newer than its member; left as it is");
                continue;
            }
            if (old == nullptr && run_.command == OwnCommand::freshen) {
                say(visible_text(file.stored) + ": not in the archive; not added");
                continue;
            }
            if (old == nullptr) {
                old = &entries.emplace_back();
                old->member.name = file.stored;
            } else if (old->file == nullptr) {
                old->replaces = true;
            }
            old->file = &file;
            old->info = *info;
            changed = true;
        }
        return changed;
    }

    bool remove_members(std::vector<Entry>& entries, std::vector<std::string>& lines) {
        bool changed = false;
        for (const std::string& word : run_.members) {
            bool found = false;
            for (auto it = entries.begin(); it != entries.end();) {
                if (!it->member.deleted && names_member(word, it->member)) {
                    lines.push_back("Deleted " + visible_text(it->member.name));
                    it = entries.erase(it);
                    found = changed = true;
                } else {
                    ++it;
                }
            }
            if (!found) {
                complain(visible_text(word) + ": no such member");
                partly();
            }
        }
        return changed;
    }

    bool comment_members(std::vector<Entry>& entries) {
        bool changed = false;
        for (Entry& entry : entries) {
            PackedMember& member = entry.member;
            if (member.deleted) continue;
            bool wanted = run_.members.empty();
            for (const std::string& word : run_.members)
                wanted = wanted || names_member(word, member);
            if (!wanted) continue;
            say("Comment for " + visible_text(member.name) +
                " (end with a line holding only /end):");
            std::string comment, line;
            while (std::getline(std::cin, line) && line != "/end") comment += line + "\n";
            if (comment != member.comment) {
                member.comment = comment;
                changed = true;
            }
        }
        return changed;
    }

    // A file packed into the new archive, its line said once it is in; false when it
    // cannot be read, and the member it was to replace stays.
    bool pack_file(ArchiveWriter& writer, const Entry& entry, std::vector<PackedMember>& written,
                   std::vector<Taken>& taken) {
        const ArchiveFile& file = *entry.file;
        const FileDescriptor fd(open_regular_file(file.path));
        std::optional<PackedMember> member;
        std::string why = fd.get() >= 0 ? "" : "cannot be read (" + open_error() + ")";
        if (fd.get() >= 0) {
            FileInput content(fd.get(), static_cast<std::uint64_t>(entry.info.st_size));
            PackedMember wanted;
            wanted.name = file.stored;
            wanted.short_name = file.short_name;
            wanted.mtime = entry.info.st_mtim.tv_sec;
            wanted.mode = entry.info.st_mode & 07777;
            if (entry.replaces) wanted.comment = entry.member.comment;
            progress_.begin(visible_text(file.stored));
            member = writer.pack(wanted, content, [this](std::uint64_t done, std::uint64_t size) {
                progress_.show(done, size);
                return !ending();
            });
            why = writer.error();
        }
        if (!member) {
            progress_.end();
            if (writer.failed() || ending()) return false;
            complain(visible_text(file.path) + ": " + why + "; not taken");
            partly();
            return false;
        }
        say(progress_.over((entry.replaces ? "Replaced " : "Added ") + visible_text(file.stored) +
                           " (" + member->method + ", " +
                           ratio_text(member->packed_size, member->size) + ")"));
        taken.push_back(Taken{&file, member->size, member->crc, entry.info});
        written.push_back(std::move(*member));
        return true;
    }

    // The new archive written to fd member by member: the members that stay copied
    // from the old one block by block, the files packed; what it holds in written.
    std::string write_entries(int fd, const std::vector<Entry>& entries, const ByteSource& old,
                              bool existed, std::vector<PackedMember>& written,
                              std::vector<Taken>& taken) {
        DescriptorOutput out(fd);
        // The check reads what is written through a descriptor of its own, whatever
        // the temporary was opened for.
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        const FileDescriptor reading(::open(self.c_str(), O_RDONLY | O_CLOEXEC));
        ArchiveWriter writer(out, zoo_, reading.get());
        for (const Entry& entry : entries) {
            // A signal that ends the program stops it between members.
            if (ending()) return "is not finished (ended by a signal)";
            if (entry.file != nullptr && pack_file(writer, entry, written, taken)) continue;
            if (writer.failed()) break;
            if (entry.file != nullptr && !entry.replaces) continue;
            if (!writer.copy(entry.member, old, entry.member.data_at)) break;
            written.push_back(entry.member);
        }
        if (ending()) return "is not finished (ended by a signal)";
        if (!writer.failed() && !existed && written.empty()) return "would hold nothing";
        if (!writer.failed()) writer.finish();
        return writer.failed() ? writer.error() : "";
    }

    // Every member decoded and its CRC checked, nothing kept, and the list the one written.
    std::string check_written(const std::string& path,
                              const std::vector<PackedMember>& members) const {
        const FileBytes file(path);
        if (!file.is_open()) return "cannot be read (" + open_error() + ")";
        Members written(file, zoo_);
        std::size_t count = 0;
        while (const auto got = written.next()) {
            if (count == members.size()) return "members it should not hold";
            const PackedMember& want = members[count++];
            if (got->name != want.name || got->size != want.size || got->crc != want.crc ||
                got->method != want.method || got->packed_size != want.packed_size ||
                (want.checked && got->data_at != want.data_at))
                return visible_text(want.name) + " is not as written";
            // A member decoded from this file as it was written is not decoded again.
            if (!got->directory && !got->link && !got->deleted && !want.checked && !written.test())
                return visible_text(got->name) + " fails its CRC check";
        }
        if (!written.damage().empty()) return written.damage();
        if (count != members.size()) return "members missing";
        return {};
    }

    // NAME.BAK beside the archive's own place, where no file of that name is.
    void keep_old_archive(const std::string& target) const {
        std::string name = base_name(target);
        const std::size_t dot = name.rfind('.');
        if (dot != std::string::npos && dot > 0) name.resize(dot);
        const std::string backup = join_host_path(directory_of(target), name + ".BAK");
        std::string failure;
        struct stat st {};
        if (::lstat(backup.c_str(), &st) == 0)
            say(visible_text(backup) + " exists; no backup kept");
        else if (keep_backup(target, backup, failure))
            say("Backup kept as " + visible_text(backup));
        else
            say("No backup kept: " + visible_text(backup) + ": " + failure);
    }

    int write() {
        const auto followed = archive_target(plan_.archive);
        if (!followed) {
            complain(visible_text(plan_.archive) +
                     ": another user's link in a shared directory, not followed; nothing done");
            return exit_refused;
        }
        const std::string& target = *followed;
        // Held until the result is in place and the moved originals are gone.
        const auto lock = lock_archive(program_, plan_.archive, target);
        if (!lock) return exit_refused;
        struct stat old_info {};
        const bool existed = ::stat(target.c_str(), &old_info) == 0;
        // The members that stay are written again as they are: their raw headers and
        // packed data, taken by offset and length from the old archive.
        const FileBytes old(existed ? target : std::string());
        std::vector<Entry> entries;
        if (existed) {
            if (!old.is_open()) {
                complain(visible_text(plan_.archive) + ": cannot be read (" + open_error() +
                         "); nothing done");
                return exit_failed;
            }
            Members members(old, zoo_);
            while (auto member = members.next()) {
                if (!zoo_) {
                    const auto header =
                        old.read(member->header_at, member->data_at - member->header_at);
                    if (header) member->header = *header;
                }
                entries.push_back(Entry{std::move(*member)});
            }
            if (!members.damage().empty()) {
                complain(visible_text(plan_.archive) +
                         " is damaged: " + visible_text(members.damage()) + "; nothing done");
                return exit_failed;
            }
        }
        std::vector<std::string> lines;
        bool changed = false;
        switch (run_.command) {
            case OwnCommand::add:
            case OwnCommand::update:
            case OwnCommand::freshen:
                changed = take_files(entries);
                break;
            case OwnCommand::remove:
                changed = remove_members(entries, lines);
                break;
            case OwnCommand::comment:
                changed = comment_members(entries);
                break;
            default:
                break;
        }
        if (run_.pack) {
            const auto before = entries.size();
            std::erase_if(entries, [](const Entry& entry) {
                return entry.file == nullptr && entry.member.deleted;
            });
            changed = changed || entries.size() != before;
        }
        if (ending()) {
            complain("Ended by a signal; " + visible_text(plan_.archive) +
                     (existed ? " is left as it was" : " is not made"));
            return exit_failed;
        }
        if (!existed && entries.empty()) {
            complain("Nothing taken; no archive made");
            return outcome_ == exit_done ? exit_failed : outcome_;
        }
        std::vector<PackedMember> members;
        std::vector<Taken> taken;
        if (changed || !existed) {
            const auto write_new = [&](int fd) {
                return write_entries(fd, entries, old, existed, members, taken);
            };
            if (!replace(target, existed, old_info, write_new, members)) return exit_failed;
            for (const std::string& line : lines) say(line);
        } else {
            for (const Entry& entry : entries) members.push_back(entry.member);
            if (run_.pack && run_.keep_backup) say("Nothing to pack");
        }
        if (run_.fix_date) fix_date(target, members);
        move_originals(taken, members);
        return outcome_;
    }

    bool replace(const std::string& target, bool existed, const struct stat& old_info,
                 const std::function<std::string(int)>& write_new,
                 const std::vector<PackedMember>& members) const {
        // Beside the archive, as the other programs stage theirs.
        const std::string beside = directory_of(target);
        const FileDescriptor dir(::open(beside.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        std::string name;
        const FileDescriptor fd(
            dir.get() < 0 ? -1
                          : make_own_file(records_, dir.get(), beside, stage_prefix, 0600, name));
        if (fd.get() < 0) {
            complain("Cannot write beside " + visible_text(plan_.archive) + ": " +
                     std::strerror(errno) + "; nothing done");
            return false;
        }
        const std::string temp = join_host_path(beside, name);
        const auto fail = [&](const std::string& why) {
            remove_own_temporary(temp);
            complain("The new archive " + why + "; " + visible_text(plan_.archive) +
                     (existed ? " is left as it was" : " is not made"));
            return false;
        };
        const std::string unwritten = write_new(fd.get());
        if (!unwritten.empty()) return fail(unwritten);
        if (::fsync(fd.get()) != 0)
            return fail(std::string("cannot be written: ") + std::strerror(errno));
        const std::string why = check_written(temp, members);
        if (!why.empty()) return fail("did not read back whole (" + why + ")");
        if (ending()) return fail("is not put in place (ended by a signal)");
        if (existed && run_.keep_backup) keep_old_archive(target);
        struct stat made {};
        ::fstat(fd.get(), &made);
        const std::optional<struct stat> old =
            existed ? std::optional<struct stat>(old_info) : std::nullopt;
        std::string failure;
        if (!replace_archive(temp, target, old, false, failure))
            return fail("cannot be put in place: " + failure);
        forget_own_temporary(records_, made);
        return true;
    }

    void fix_date(const std::string& target, const std::vector<PackedMember>& members) const {
        std::int64_t newest = 0;
        for (const PackedMember& member : members)
            if (!member.deleted) newest = std::max(newest, member.mtime);
        if (newest == 0) return;
        const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(newest), 0}};
        ::utimensat(AT_FDCWD, target.c_str(), times, 0);
    }

    // An original goes only when the archive, as read back, holds its content as read.
    void move_originals(const std::vector<Taken>& taken, const std::vector<PackedMember>& members) {
        if (!run_.move) return;
        for (const Taken& take : taken) {
            bool held = false;
            for (const PackedMember& member : members)
                held = held || (!member.deleted && member.name == take.file->stored &&
                                member.size == take.size && member.crc == take.crc);
            struct stat now {};
            const bool unchanged = ::stat(take.file->path.c_str(), &now) == 0 &&
                                   now.st_size == take.info.st_size &&
                                   now.st_mtim.tv_sec == take.info.st_mtim.tv_sec &&
                                   now.st_mtim.tv_nsec == take.info.st_mtim.tv_nsec;
            if (!held || !unchanged) {
                complain(visible_text(take.file->path) + ": kept, since " +
                         (held ? "it changed while it was archived"
                               : "the archive does not hold its content"));
                partly();
            } else if (::unlink(take.file->path.c_str()) != 0) {
                complain(visible_text(take.file->path) +
                         ": archived but not deleted: " + std::strerror(errno));
                partly();
            }
        }
    }

    const std::string& program_;
    const Plan& plan_;
    const OwnArchiveRun& run_;
    const bool zoo_;
    // Found once, for the new archive's temporary.
    const TemporaryRecords records_ = TemporaryRecords::of_process();
    MemberProgress progress_{run_.quiet};
    int outcome_ = exit_done;
};

}  // namespace

int carry_out_own(const std::string& program, const Plan& plan) {
    return OwnRun(program, plan).go();
}

}  // namespace goby::archivers
