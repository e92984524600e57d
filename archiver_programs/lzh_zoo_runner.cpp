#include "archiver_programs/lzh_zoo_runner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>
#include <vector>

#include "archiver_programs/archive_check.h"
#include "archiver_programs/archive_lock.h"
#include "archiver_programs/contained_unpack.h"
#include "archiver_programs/descriptors.h"
#include "archiver_programs/held_signals.h"
#include "archiver_programs/lzh_zoo_archive.h"
#include "archiver_programs/names.h"
#include "archiver_programs/runner.h"
#include "archiver_programs/visible_text.h"
#include "platform/dos/dos_directory.h"
#include "platform/dos/host_temporaries.h"
#include "platform/dos/regular_file.h"

namespace goby::archivers {
namespace {

struct FileContent {
    std::string bytes;
    struct stat info {};
    std::string error;  // empty when read whole
};

FileContent read_whole(const std::string& path) {
    FileContent out;
    const FileDescriptor fd(open_regular_file(path));
    if (fd.get() < 0 || ::fstat(fd.get(), &out.info) != 0) {
        out.error = errno == EINVAL ? "not a regular file" : std::strerror(errno);
        return out;
    }
    out.bytes.resize(static_cast<std::size_t>(out.info.st_size));
    std::size_t got = 0;
    while (true) {
        if (got == out.bytes.size()) out.bytes.resize(got + 65536);
        const ssize_t count = ::read(fd.get(), out.bytes.data() + got, out.bytes.size() - got);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            out.error = std::strerror(errno);
            return out;
        }
        if (count == 0) break;
        got += static_cast<std::size_t>(count);
    }
    out.bytes.resize(got);
    return out;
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

std::vector<std::string> name_parts(const std::string& name) {
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t slash = name.find('/', start);
        parts.push_back(name.substr(start, slash - start));
        if (slash == std::string::npos) return parts;
        start = slash + 1;
    }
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

    Contents parse(std::string_view bytes) const {
        return zoo_ ? read_zoo(bytes) : read_lzh(bytes);
    }

    // The archive as it is; none when it cannot be read (and a line says why).
    std::optional<Contents> read_archive() const {
        const FileContent file = read_whole(plan_.archive);
        if (!file.error.empty()) {
            complain(visible_text(plan_.archive) + ": cannot be read (" + file.error + ")");
            return std::nullopt;
        }
        return parse(file.bytes);
    }

    void report_damage(const Contents& contents) const {
        complain(visible_text(plan_.archive) + " is damaged: " + visible_text(contents.damage));
    }

    int list() {
        const auto contents = read_archive();
        if (!contents) return exit_failed;
        say(" Original    Packed Ratio Date       Time  Method CRC  Name");
        say("--------- --------- ----- ---------- ----- ------ ---- ----");
        std::uint64_t size = 0, packed = 0;
        int count = 0;
        for (const PackedMember& member : contents->members) {
            if (member.deleted) continue;
            char line[96];
            std::snprintf(line, sizeof line, "%9llu %9llu %5s %s %-6s %04x ",
                          static_cast<unsigned long long>(member.size),
                          static_cast<unsigned long long>(member.packed.size()),
                          ratio_text(member.packed.size(), member.size).c_str(),
                          date_text(member.mtime).c_str(), member.method.c_str(), member.crc);
            std::string name = visible_text(member.name);
            if (zoo_ && member.short_name != member.name)
                name += "  (" + visible_text(member.short_name) + ")";
            say(line + name);
            std::string_view comment = member.comment;
            while (!comment.empty()) {
                const std::size_t end = comment.find('\n');
                say("  " + visible_text(comment.substr(0, end)));
                comment.remove_prefix(end == std::string_view::npos ? comment.size() : end + 1);
            }
            size += member.size;
            packed += member.packed.size();
            ++count;
        }
        char total[96];
        std::snprintf(total, sizeof total, "%9llu %9llu %5s %d member%s",
                      static_cast<unsigned long long>(size),
                      static_cast<unsigned long long>(packed), ratio_text(packed, size).c_str(),
                      count, count == 1 ? "" : "s");
        say("--------- --------- -----");
        say(total);
        if (!contents->damage.empty()) {
            report_damage(*contents);
            return exit_failed;
        }
        return outcome_;
    }

    int test() {
        const auto contents = read_archive();
        if (!contents) return exit_failed;
        bool sound = contents->damage.empty();
        for (const PackedMember& member : contents->members) {
            if (member.deleted || member.directory) continue;
            if (unpack_member(member, zoo_)) {
                say("Tested " + visible_text(member.name) + ": OK");
            } else {
                complain(visible_text(member.name) + ": damaged (fails its CRC check)");
                sound = false;
            }
        }
        if (!contents->damage.empty()) report_damage(*contents);
        return sound ? outcome_ : exit_failed;
    }

    // ---- Unpacking -------------------------------------------------------------------

    enum class Placed { written, kept, refused };

    // The directory below the destination that holds the member, made where missing and
    // never reached through a link.
    int open_parent(int destination, const std::vector<std::string>& parts,
                    const std::string& name) const {
        int dir = ::dup(destination);
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            if (parts[i].empty() || parts[i] == ".") continue;
            ::mkdirat(dir, parts[i].c_str(), 0777);
            const int next =
                ::openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            ::close(dir);
            if (next < 0) {
                complain(visible_text(name) + ": its directory " + visible_text(parts[i]) +
                         " is a link or not a directory; not unpacked");
                return -1;
            }
            dir = next;
        }
        return dir;
    }

    // The host path of the directory open_parent opens for a member of those parts.
    std::string parent_path(const std::vector<std::string>& parts) const {
        std::string path = run_.destination;
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            if (!parts[i].empty() && parts[i] != ".") path = join_host_path(path, parts[i]);
        }
        return path;
    }

    bool may_replace(const std::string& name) const {
        if (run_.overwrite) return true;
        if (!run_.ask) {
            say(visible_text(name) + ": exists; kept");
            return false;
        }
        std::printf("%s exists; overwrite it (y/n)? ", visible_text(name).c_str());
        std::fflush(stdout);
        std::string answer;
        std::getline(std::cin, answer);
        if (!answer.empty() && (answer[0] == 'y' || answer[0] == 'Y')) return true;
        say(visible_text(name) + ": kept");
        return false;
    }

    Placed place(int destination, const PackedMember& member, const std::string& content) const {
        const std::vector<std::string> parts = name_parts(member.name);
        const FileDescriptor dir(open_parent(destination, parts, member.name));
        if (dir.get() < 0) return Placed::refused;
        const std::string& leaf = parts.back();
        struct stat st {};
        if (::fstatat(dir.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (!S_ISREG(st.st_mode)) {
                complain(visible_text(member.name) +
                         ": a link or something else is in its place; " + "not unpacked");
                return Placed::refused;
            }
            if (!may_replace(member.name)) return Placed::kept;
        }
        // Written whole under a temporary name of its own, then renamed: a member never
        // stands half written under its name.
        std::string temp;
        const FileDescriptor fd(make_own_file(records_, dir.get(), parent_path(parts), stage_prefix,
                                              member.mode & 0777, temp));
        struct stat made {};
        bool done = fd.get() >= 0 && ::fstat(fd.get(), &made) == 0 && write_all(fd.get(), content);
        if (done) {
            const struct timespec times[2] = {{static_cast<time_t>(member.mtime), 0},
                                              {static_cast<time_t>(member.mtime), 0}};
            ::futimens(fd.get(), times);
            done = ::renameat(dir.get(), temp.c_str(), dir.get(), leaf.c_str()) == 0;
        }
        if (!done) {
            complain(visible_text(member.name) + ": cannot be written: " + std::strerror(errno));
            if (fd.get() >= 0) ::unlinkat(dir.get(), temp.c_str(), 0);
        }
        if (fd.get() >= 0) forget_own_temporary(records_, made);
        return done ? Placed::written : Placed::refused;
    }

    int extract() {
        const auto contents = read_archive();
        if (!contents) return exit_failed;
        for (const std::string& dir : plan_.make_directories) {
            std::error_code error;
            std::filesystem::create_directories(dir, error);
            if (error) {
                complain("Cannot create " + visible_text(dir) + ": " + error.message() +
                         "; nothing done");
                return exit_failed;
            }
        }
        const FileDescriptor destination(
            ::open(run_.destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (destination.get() < 0) {
            complain("Cannot open " + visible_text(run_.destination) + ": " + std::strerror(errno));
            return exit_failed;
        }
        bool failed = !contents->damage.empty();
        std::vector<bool> word_used(run_.members.size(), false);
        for (const PackedMember& member : contents->members) {
            // A signal that ends the program stops it between members: each one already
            // placed is whole.
            if (ending()) return exit_failed;
            if (member.deleted) continue;
            bool wanted = run_.members.empty();
            for (std::size_t i = 0; i < run_.members.size(); ++i) {
                if (names_member(run_.members[i], member)) wanted = word_used[i] = true;
            }
            if (!wanted) continue;
            const std::string name = visible_text(member.name);
            if (member.name.empty() || climbs_out(member.name)) {
                complain(name + ": its name leads out of " + visible_text(run_.destination) +
                         "; skipped");
                partly();
                continue;
            }
            if (member.link) {
                complain(name + ": a link; passed over");
                partly();
                continue;
            }
            if (member.directory) {
                std::vector<std::string> parts = name_parts(member.name);
                parts.emplace_back();  // the directory itself is made and entered
                const FileDescriptor dir(open_parent(destination.get(), parts, name));
                if (dir.get() < 0) partly();
                continue;
            }
            const auto content = unpack_member(member, zoo_);
            if (!content) {
                complain(name + ": damaged (fails its CRC check); not unpacked");
                failed = true;
                continue;
            }
            const Placed placed = place(destination.get(), member, *content);
            if (placed == Placed::written) say("Unpacked " + name);
            if (placed == Placed::refused) partly();
        }
        for (std::size_t i = 0; i < run_.members.size(); ++i) {
            if (!word_used[i]) {
                complain(visible_text(run_.members[i]) + ": no such member");
                partly();
            }
        }
        if (!contents->damage.empty()) report_damage(*contents);
        return failed ? exit_failed : outcome_;
    }

    // ---- Writing ---------------------------------------------------------------------

    struct Taken {
        const ArchiveFile* file;
        std::uint64_t size;
        std::uint16_t crc;
        struct stat info;
    };

    std::int64_t stored_time(std::int64_t seconds) const {
        if (!zoo_) return seconds;
        return pack_zoo_member("", "", "", seconds, 0).mtime;  // two-second DOS steps
    }

    void take_files(std::vector<PackedMember>& members, std::vector<Taken>& taken,
                    std::vector<std::string>& lines) {
        for (const ArchiveFile& file : run_.files) {
            if (ending()) return;
            const FileContent content = read_whole(file.path);
            if (!content.error.empty()) {
                complain(visible_text(file.path) + ": cannot be read (" + content.error +
                         "); not taken");
                partly();
                continue;
            }
            PackedMember* old = nullptr;
            for (PackedMember& member : members)
                if (!member.deleted && member.name == file.stored) old = &member;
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
                stored_time(content.info.st_mtim.tv_sec) <= old->mtime) {
                say(visible_text(file.stored) + ": not newer than its member; left as it is");
                continue;
            }
            if (old == nullptr && run_.command == OwnCommand::freshen) {
                say(visible_text(file.stored) + ": not in the archive; not added");
                continue;
            }
            const unsigned mode = content.info.st_mode & 07777;
            PackedMember member = zoo_
                                      ? pack_zoo_member(file.stored, file.short_name, content.bytes,
                                                        content.info.st_mtim.tv_sec, mode)
                                      : pack_lzh_member(file.stored, content.bytes,
                                                        content.info.st_mtim.tv_sec, mode);
            lines.push_back((old != nullptr ? "Replaced " : "Added ") + visible_text(file.stored) +
                            " (" + member.method + ", " +
                            ratio_text(member.packed.size(), member.size) + ")");
            taken.push_back(Taken{&file, member.size, member.crc, content.info});
            if (old != nullptr) {
                member.comment = old->comment;
                *old = std::move(member);
            } else {
                members.push_back(std::move(member));
            }
        }
    }

    bool remove_members(std::vector<PackedMember>& members, std::vector<std::string>& lines) {
        bool changed = false;
        for (const std::string& word : run_.members) {
            bool found = false;
            for (auto it = members.begin(); it != members.end();) {
                if (!it->deleted && names_member(word, *it)) {
                    lines.push_back("Deleted " + visible_text(it->name));
                    it = members.erase(it);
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

    bool comment_members(std::vector<PackedMember>& members) {
        bool changed = false;
        for (PackedMember& member : members) {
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

    // Every member decoded and its CRC checked, and the list the one written.
    std::string check_written(const std::string& path,
                              const std::vector<PackedMember>& members) const {
        const FileContent file = read_whole(path);
        if (!file.error.empty()) return "cannot be read (" + file.error + ")";
        const Contents contents = parse(file.bytes);
        if (!contents.damage.empty()) return contents.damage;
        if (contents.members.size() != members.size()) return "members missing";
        for (std::size_t i = 0; i < members.size(); ++i) {
            const PackedMember& got = contents.members[i];
            if (got.name != members[i].name || got.size != members[i].size ||
                got.crc != members[i].crc)
                return visible_text(members[i].name) + " is not as written";
            if (!got.directory && !got.link && !got.deleted && !unpack_member(got, zoo_))
                return visible_text(got.name) + " fails its CRC check";
        }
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
        Contents old;
        if (existed) {
            const FileContent file = read_whole(target);
            if (!file.error.empty()) {
                complain(visible_text(plan_.archive) + ": cannot be read (" + file.error +
                         "); nothing done");
                return exit_failed;
            }
            old = parse(file.bytes);
            if (!old.damage.empty()) {
                complain(visible_text(plan_.archive) + " is damaged: " + visible_text(old.damage) +
                         "; nothing done");
                return exit_failed;
            }
        }
        std::vector<PackedMember> members = std::move(old.members);
        std::vector<Taken> taken;
        std::vector<std::string> lines;
        bool changed = false;
        switch (run_.command) {
            case OwnCommand::add:
            case OwnCommand::update:
            case OwnCommand::freshen:
                take_files(members, taken, lines);
                changed = !taken.empty();
                break;
            case OwnCommand::remove:
                changed = remove_members(members, lines);
                break;
            case OwnCommand::comment:
                changed = comment_members(members);
                break;
            default:
                break;
        }
        if (run_.pack) {
            const auto before = members.size();
            std::erase_if(members, [](const PackedMember& member) { return member.deleted; });
            changed = changed || members.size() != before;
        }
        if (ending()) {
            complain("Ended by a signal; " + visible_text(plan_.archive) +
                     (existed ? " is left as it was" : " is not made"));
            return exit_failed;
        }
        if (!existed && members.empty()) {
            complain("Nothing taken; no archive made");
            return outcome_ == exit_done ? exit_failed : outcome_;
        }
        if (changed || !existed) {
            if (!replace(target, existed, old_info, members)) return exit_failed;
            for (const std::string& line : lines) say(line);
        } else if (run_.pack && run_.keep_backup) {
            say("Nothing to pack");
        }
        if (run_.fix_date) fix_date(target, members);
        move_originals(taken, members);
        return outcome_;
    }

    bool replace(const std::string& target, bool existed, const struct stat& old_info,
                 const std::vector<PackedMember>& members) const {
        const std::string bytes = zoo_ ? write_zoo(members) : write_lzh(members);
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
        if (!write_all(fd.get(), bytes) || ::fsync(fd.get()) != 0)
            return fail(std::string("cannot be written: ") + std::strerror(errno));
        const std::string why = check_written(temp, members);
        if (!why.empty()) return fail("did not read back whole (" + why + ")");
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
    // Found once: an unpacking records a temporary for each member it places.
    const TemporaryRecords records_ = TemporaryRecords::of_process();
    int outcome_ = exit_done;
};

}  // namespace

int carry_out_own(const std::string& program, const Plan& plan) {
    return OwnRun(program, plan).go();
}

}  // namespace goby::archivers
