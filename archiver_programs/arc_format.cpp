#include "archiver_programs/arc_format.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "archiver_programs/archive_readers.h"
#include "archiver_programs/contained_unpack.h"
#include "archiver_programs/descriptors.h"
#include "archiver_programs/visible_text.h"
#include "platform/dos/dos_directory.h"

namespace goby::archivers {
namespace {

// One run of arc: its command, the modifiers that are safe to pass, the names.
struct ArcJob {
    char command = 0;   // a m u f d x l v t p c; 0: none given
    bool move = false;  // PAK's -ma, -mu, -mf: add, update or freshen, then delete
    bool overwrite = false, backup = false, store = false, quiet_warnings = false,
         quiet_notes = false, help = false;
    std::string archive;
    std::vector<std::string> names;
    std::vector<std::string> notes;
};

bool is_command(char c) {
    return std::string_view("amufdxelvtpc").find(c) != std::string_view::npos;
}

void take_command(ArcJob& job, char c) {
    if (c == 'e') c = 'x';
    if (job.command == 0) {
        job.command = c;
    } else if (job.command != c) {
        job.notes.push_back(std::string(1, c) + ": one command per run; " +
                            std::string(1, job.command) + " is carried out");
    }
}

// ARC's letters, as the archiver table gives them.
void arc_letter(ArcJob& job, char c) {
    switch (c) {
        case 'o':
            job.overwrite = true;
            return;
        case 'b':
            job.backup = true;
            return;
        case 's':
            job.store = true;
            return;
        case 'w':
            job.quiet_warnings = true;
            return;
        case 'n':
            job.quiet_notes = true;
            return;
        case '?':
            job.help = true;
            return;
        case 'r':
            job.notes.push_back("r: running members is not done on this system");
            return;
        case 'i':
            job.notes.push_back("i: ARC archives hold no pathnames; base names are stored");
            return;
        case 'g':
            job.notes.push_back("g: arc takes a password only on its command line; not done");
            return;
        case '5':
            job.notes.push_back("5: arc has no level 5 compression; its own is used");
            return;
        default:
            if (is_command(c)) return take_command(job, c);
            job.notes.push_back(std::string(1, c) + ": not an ARC letter; left out");
    }
}

// The command letters stand before the archive, each alone ("a w OLD.ARC") or
// together ("aw"), with or without "-".
ArcJob parse_arc(const std::vector<std::string>& args) {
    ArcJob job;
    for (const std::string& token : args) {
        if (!job.archive.empty()) {
            job.names.push_back(token);
            continue;
        }
        const std::string_view letters =
            std::string_view(token).substr(token.starts_with('-') ? 1 : 0);
        const bool all_letters =
            !letters.empty() &&
            letters.find_first_not_of("rdm?onawibscugtelfp5xv") == std::string_view::npos;
        if (all_letters && (letters.size() == 1 || job.command == 0 || token.starts_with('-'))) {
            for (const char c : letters) arc_letter(job, c);
        } else {
            job.archive = token;
        }
    }
    return job;
}

// The letters arc takes beside its command: w and n quieten it, s stores when packing.
std::string modifiers(const ArcJob& job, bool packing) {
    std::string out;
    if (job.store && packing) out += 's';
    if (job.quiet_warnings) out += 'w';
    if (job.quiet_notes) out += 'n';
    return out;
}

bool refuse(Plan& plan, const std::string& why) {
    plan.errors.push_back(why);
    plan.refused = true;
    return false;
}

// The old archive is kept as NAME.BAK beside it, only where that names no file. arc's
// own backup is never asked for: it names it from the start of the path as given.
void guard_backup(const Context& context, ArcJob& job, Plan& plan) {
    if (!job.backup || !exists(context, plan.archive)) return;
    const std::string base = base_name(plan.archive);
    const std::string backup =
        join_host_path(directory_of(plan.archive), base.substr(0, base.rfind('.')) + ".BAK");
    if (archive_path(context, backup, "BAK") != backup || exists(context, backup)) {
        job.notes.push_back("b: " + base_name(backup) +
                            " exists and is not overwritten; no backup kept");
        return;
    }
    plan.backup = backup;
}

// ARC keeps sizes in 32 bits: arc stores a larger file's size cut, and its own test
// then passes the member.
void leave_out_too_large(std::vector<Named>& files, Plan& plan) {
    constexpr std::int64_t most = 0xffffffff;
    std::erase_if(files, [&plan](const Named& file) {
        if (file.info.size <= most) return false;
        plan.errors.push_back(file.path + ": 4 GB or more, which an ARC archive cannot hold");
        return true;
    });
}

void add_files(const Context& context, ArcJob& job, Plan& plan) {
    Gathered gathered = gather(context, job.names, NameRules{});
    plan.errors.insert(plan.errors.end(), gathered.errors.begin(), gathered.errors.end());
    if (gathered.refused) {
        plan.refused = true;
        return;
    }
    leave_out_too_large(gathered.files, plan);
    if (gathered.files.empty()) {
        refuse(plan, "No files to take; nothing done");
        return;
    }
    std::vector<std::string> aliases;
    for (const Named& file : gathered.files) aliases.push_back(context.files.dos_name(file.path));
    if (const auto clash = first_clash(aliases)) {
        refuse(plan, "Two files would be stored as " + *clash + "; nothing written");
        return;
    }
    guard_backup(context, job, plan);
    // A move is an add, and the originals go only once the archive holds them.
    const char command = job.command == 'm' ? 'a' : job.command;
    HostCommand run{{"arc", std::string(1, command) + modifiers(job, true), plan.archive}, ""};
    run.in_stage = true;
    for (std::size_t i = 0; i < aliases.size(); ++i) {
        plan.stage.push_back(StageEntry{gathered.files[i].path, aliases[i], true});
        run.argv.push_back(safe_argument(aliases[i]));
        if (job.command == 'm' || job.move)
            plan.moved.push_back(MovedFile{gathered.files[i].path, aliases[i]});
    }
    plan.stage_archive = true;
    plan.commands.push_back(run);
    if (command == 'a') plan.must_hold = aliases;
}

// The archive as arc reads it to unpack or test it: damage is named, and fails the run.
std::optional<std::vector<ArcEntry>> entries_of(const Context& context, Plan& plan) {
    const auto file = context.files.open(plan.archive);
    const auto contents = file ? read_arc_contents(*file) : std::nullopt;
    if (!contents) {
        refuse(plan,
               plan.archive + ": not an ARC or PAK archive this program can read; nothing done");
        return std::nullopt;
    }
    if (contents->skipped > 0) {
        plan.errors.push_back(base_name(plan.archive) + ": damaged; " +
                              std::to_string(contents->skipped) +
                              " bytes that begin no member are passed over");
        plan.damaged = true;
    }
    return contents->entries;
}

// The entries the masks ask for (none: all of them).
std::vector<std::size_t> asked_entries(const std::vector<ArcEntry>& entries,
                                       const std::vector<std::string>& masks) {
    std::vector<std::size_t> asked;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        bool matched = masks.empty();
        for (const std::string& mask : masks)
            matched = matched || dos_match(mask, entries[index].name);
        if (matched) asked.push_back(index);
    }
    return asked;
}

// A stored name arc is handed as it is: 8.3, of upper-case letters, digits and DOS's
// punctuation, landing where it says. arc refuses the whole archive for a name that climbs
// out, and control bytes or a lower-case name it may not keep.
bool arc_takes_as_is(std::string_view name) {
    const InsideName inside = inside_name(name);
    if (inside.dropped || inside.path != name || name.size() > 12) return false;
    for (const char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           std::string_view("!#$%&'()-@^_`{}~.").find(c) != std::string_view::npos;
        if (!plain) return false;
    }
    return true;
}

// The copy the tools read in place of the archive: the entries chosen, each under its
// stored name where arc takes that as it is, else under a number no other member of the
// copy is named or unpacked as. None when the archive itself does as well (a damaged one
// never does: arc would pass over its damage in its own way).
std::vector<CopiedMember> copy_of(const std::vector<ArcEntry>& entries,
                                  const std::vector<std::size_t>& chosen,
                                  const std::vector<std::string>& unpacked_as, bool damaged) {
    bool needed = damaged || chosen.size() != entries.size();
    std::set<std::string> used(unpacked_as.begin(), unpacked_as.end());
    for (const std::size_t index : chosen) {
        if (arc_takes_as_is(entries[index].name))
            used.insert(entries[index].name);
        else
            needed = true;
    }
    if (!needed) return {};
    std::vector<CopiedMember> copy;
    std::size_t number = 0;
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        const ArcEntry& entry = entries[chosen[i]];
        CopiedMember member{entry.offset, arc_header_size(entry.method) + entry.packed, entry.name,
                            ""};
        if (!arc_takes_as_is(entry.name)) {
            do member.name = std::to_string(++number);
            while (used.count(member.name) != 0);
        }
        if (!unpacked_as.empty() && unpacked_as[i] != member.name)
            member.unpacked_as = unpacked_as[i];
        copy.push_back(member);
    }
    return copy;
}

// arc's lines name a member of the copy by its name there.
void name_renamed(const std::vector<ArcEntry>& entries, const std::vector<std::size_t>& chosen,
                  ArcJob& job, const Plan& plan) {
    for (std::size_t i = 0; i < plan.arc_copy.size(); ++i) {
        const std::string& stored = entries[chosen[i]].name;
        if (plan.arc_copy[i].name != stored)
            job.notes.push_back(visible_text(stored) + ": arc shows it as " +
                                plan.arc_copy[i].name);
    }
}

// Unpacking goes through a staging directory (see Unpack) and, where a stored name asks
// for it, a copy of the archive: arc never finds a file there to ask about, and each
// member lands inside the directory under the rule every format keeps. PAK's own methods
// go to unar, the rest to arc.
void extract(const Context& context, ArcJob& job, Plan& plan, bool pak_methods_by_unar) {
    std::string destination = context.cwd;
    std::vector<std::string> masks(job.names.begin(), job.names.end());
    if (!masks.empty() && is_destination(context, masks.front())) {
        destination = absolute_path(context.cwd, masks.front());
        if (refused_as_unmapped(context, masks.front(), destination, plan)) return;
        masks.erase(masks.begin());
        if (!exists(context, destination)) plan.make_directories.push_back(destination);
    }
    const auto entries = entries_of(context, plan);
    if (!entries) return;
    Unpack unpack;
    unpack.destination = destination;
    unpack.existing = job.overwrite      ? Existing::replace
                      : context.terminal ? Existing::ask
                                         : Existing::keep;
    unpack.every_member = true;
    std::vector<std::size_t> chosen;
    std::vector<std::string> unpacked_as;
    std::set<std::string> taken;
    const std::vector<std::size_t> asked = asked_entries(*entries, masks);
    if (asked.empty() && !entries->empty()) {
        refuse(plan, "No member matches the names given; nothing done");
        return;
    }
    for (const std::size_t index : asked) {
        const ArcEntry& entry = (*entries)[index];
        const InsideName inside = inside_name(entry.name);
        if (inside.path.empty()) {
            plan.errors.push_back(no_name_left_line(entry.name));
            continue;
        }
        if (!taken.insert(inside.path).second) {
            plan.errors.push_back(second_member_line(entry.name));
            continue;
        }
        if (inside.dropped) plan.errors.push_back(dropped_parts_line(entry.name, inside.path));
        unpack.members.push_back(Member{inside.path, entry.size, entry.crc, false});
        chosen.push_back(index);
        unpacked_as.push_back(inside.path);
    }
    plan.arc_copy = copy_of(*entries, chosen, unpacked_as, plan.damaged);
    name_renamed(*entries, chosen, job, plan);
    // arc asks before it replaces a file; in a fresh stage none is there, but nothing
    // must ever be left to ask.
    HostCommand by_arc{{"arc", "xo" + modifiers(job, false), plan.archive}, ""};
    HostCommand by_unar{{"unar", "-D", "-o", ".", "-i", "--", plan.archive}, ""};
    by_unar.needed_for = "PAK's own method";
    by_arc.in_stage = by_unar.in_stage = true;
    std::vector<std::string> arc_names;
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        const ArcEntry& entry = (*entries)[chosen[i]];
        const std::string name = plan.arc_copy.empty() ? entry.name : plan.arc_copy[i].name;
        if (entry.method > 9 && pak_methods_by_unar)
            by_unar.argv.push_back(std::to_string(plan.arc_copy.empty() ? chosen[i] : i));
        else
            arc_names.push_back(safe_argument(name));
    }
    // arc alone unpacks all the archive or copy holds without a name given.
    if (by_unar.argv.size() > 7)
        by_arc.argv.insert(by_arc.argv.end(), arc_names.begin(), arc_names.end());
    if (!arc_names.empty()) plan.commands.push_back(by_arc);
    if (by_unar.argv.size() > 7) plan.commands.push_back(by_unar);
    plan.unpack = unpack;
}

// arc refuses a whole archive for one name that climbs out, in its test, listing and
// print alike: they read a copy then, each such member under a number a note names
// (but for the print, whose output is the members' bytes alone).
void read_through_copy(const std::vector<ArcEntry>& entries, ArcJob& job, Plan& plan) {
    const std::vector<std::size_t> asked = asked_entries(entries, job.names);
    if (asked.empty() && !entries.empty()) {
        refuse(plan, "No member matches the names given; nothing done");
        return;
    }
    plan.arc_copy = copy_of(entries, asked, {}, plan.damaged);
    if (job.command != 'p') name_renamed(entries, asked, job, plan);
    plan.commands.push_back(HostCommand{
        {"arc", std::string(1, job.command) + modifiers(job, false), plan.archive}, ""});
}

void build(const Context& context, ArcJob job, Plan& plan, bool pak_methods_by_unar) {
    plan.kind = ArchiveKind::arc;
    plan.notes.insert(plan.notes.end(), job.notes.begin(), job.notes.end());
    job.notes.clear();
    const bool archive_needed = job.command != 'a' && job.command != 'm' && job.command != 'u';
    if (archive_needed && !exists(context, plan.archive)) {
        refuse(plan, "Archive not found: " + base_name(plan.archive));
        return;
    }
    switch (job.command) {
        case 'a':
        case 'm':
        case 'u':
        case 'f':
            add_files(context, job, plan);
            break;
        case 'c': {
            // Converting rewrites the archive: a copy, checked before it takes its place.
            guard_backup(context, job, plan);
            HostCommand run{{"arc", "c" + modifiers(job, false), plan.archive}, ""};
            for (const std::string& member : job.names) run.argv.push_back(safe_argument(member));
            plan.stage_archive = true;
            plan.commands.push_back(run);
            break;
        }
        case 'd': {
            const Gathered gathered =
                gather(context, job.names, NameRules{false, false, false, ""});
            plan.errors.insert(plan.errors.end(), gathered.errors.begin(), gathered.errors.end());
            if (gathered.refused || gathered.files.empty()) {
                refuse(plan, "No members named; nothing done");
                break;
            }
            guard_backup(context, job, plan);
            HostCommand run{{"arc", "d" + modifiers(job, false), plan.archive}, ""};
            for (const Named& file : gathered.files) {
                plan.removes.push_back(context.files.dos_name(file.path));
                run.argv.push_back(safe_argument(plan.removes.back()));
            }
            plan.stage_archive = true;
            plan.commands.push_back(run);
            break;
        }
        case 'x':
            extract(context, job, plan, pak_methods_by_unar);
            break;
        default: {
            const auto entries = entries_of(context, plan);
            if (!entries) break;
            bool own_methods = false;
            for (const ArcEntry& entry : *entries) own_methods = own_methods || entry.method > 9;
            if (own_methods && pak_methods_by_unar && job.command != 'p') {
                // arc cannot read PAK's own methods; lsar lists and tests them.
                HostCommand run{{"lsar", job.command == 't' ? "-t" : "-l", plan.archive}, ""};
                run.needed_for = "PAK's own method";
                plan.commands.push_back(run);
                break;
            }
            read_through_copy(*entries, job, plan);
        }
    }
    // The notes of the steps above come after those of the line.
    plan.notes.insert(plan.notes.end(), job.notes.begin(), job.notes.end());
}

Plan start(const Context& context, const ArcJob& job, const std::string& extension) {
    Plan plan;
    if (job.help || (job.command == 0 && job.archive.empty())) {
        plan.notes = job.notes;
        plan.usage = true;
        return plan;
    }
    if (job.command == 0) {
        plan.notes = job.notes;
        refuse(plan, "No command given; nothing done");
        return plan;
    }
    if (job.archive.empty()) {
        refuse(plan, "No archive named; nothing done");
        return plan;
    }
    for (const std::string& word : std::vector<std::string>{job.archive}) {
        if (is_dos_path(word)) {
            refuse(plan, word + ": a DOS path; host paths only: nothing done");
            return plan;
        }
    }
    plan.archive = archive_path(context, job.archive, extension);
    refused_as_unmapped(context, job.archive, plan.archive, plan);
    return plan;
}

}  // namespace

Plan plan_arc(const Context& context, const std::vector<std::string>& args) {
    const ArcJob job = parse_arc(args);
    Plan plan = start(context, job, "ARC");
    if (!plan.usage && !plan.refused) build(context, job, plan, false);
    if (plan.refused) plan.commands.clear();
    return plan;
}

Plan plan_pkpak(const Context& context, const std::vector<std::string>& args) {
    ArcJob job;
    bool view = false, verbose = false, other_v = false;
    for (const std::string& token : args) {
        if (!job.archive.empty()) {
            job.names.push_back(token);
        } else if (!token.starts_with('-') || token.size() < 2) {
            job.archive = token;
        } else if (token.starts_with("-m") && token.size() == 3) {
            // Update and freshen take only what is newer than the member, as -u and -f do.
            job.move = true;
            job.command = token[2] == 'u' ? 'u' : token[2] == 'f' ? 'f' : 'a';
        } else if (token.starts_with("-v")) {
            view = true;
            other_v = token.size() > 2;
        } else {
            switch (token[1]) {
                case 'l':
                    take_command(job, 'a');
                    break;
                case 'f':
                    take_command(job, 'f');
                    break;
                case 'i':
                    job.notes.push_back(
                        "-i: no archive attribute on this system; every named file is taken");
                    take_command(job, 'a');
                    break;
                case 'm':
                    take_command(job, 'd');
                    break;
                case 'g':
                    verbose = true;
                    break;
                case '?':
                    job.help = true;
                    break;
                default:
                    job.notes.push_back(token + ": no counterpart on this system; left out");
            }
        }
    }
    // "-v" is the view when nothing else is asked, else the temporary drive.
    if (view && job.command == 0) {
        job.command = 'v';
        if (other_v) job.notes.push_back("-v: the listing is not paged here");
    } else if (view) {
        job.notes.push_back("-v: the temporary file goes where arc puts it");
    }
    if (verbose && job.command == 0) job.command = 'v';
    Plan plan = start(context, job, "PAK");
    if (!plan.usage && !plan.refused) build(context, job, plan, true);
    if (plan.refused) plan.commands.clear();
    return plan;
}

Plan plan_pkunpak(const Context& context, const std::vector<std::string>& args) {
    ArcJob job;
    job.command = 'x';
    for (const std::string& token : args) {
        if (!job.archive.empty() || !token.starts_with('-') || token.size() < 2) {
            (job.archive.empty() ? job.archive : job.names.emplace_back()) = token;
            continue;
        }
        switch (token[1]) {
            case 'o':
                job.overwrite = true;
                break;
            case 't':
                job.command = 't';
                break;
            case 'v':
                job.command = 'v';
                break;
            case 'c':
                job.command = 'p';
                break;
            default:
                job.notes.push_back(token + ": no counterpart on this system; left out");
        }
    }
    if (job.archive.empty()) {
        Plan plan;
        plan.usage = true;
        return plan;
    }
    Plan plan = start(context, job, "PAK");
    if (!plan.refused) build(context, job, plan, true);
    if (plan.refused) plan.commands.clear();
    return plan;
}

namespace {

// Copies the bytes from..to of one file to the other; false at an error, and where the
// input ends first (ended tells which).
bool copy_range(int in, int out, std::uint64_t from, std::uint64_t to, bool& ended) {
    char buffer[1 << 16];
    while (from < to) {
        const ssize_t got = ::pread(in, buffer, std::min<std::uint64_t>(sizeof buffer, to - from),
                                    static_cast<off_t>(from));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ended = got == 0;
            return false;
        }
        if (!write_all(out, std::string_view(buffer, static_cast<std::size_t>(got)))) return false;
        from += static_cast<std::uint64_t>(got);
    }
    return true;
}

}  // namespace

bool write_arc_copy(const std::string& archive, const std::vector<CopiedMember>& members,
                    const std::string& copy, std::string& failure) {
    const FileDescriptor in(::open(archive.c_str(), O_RDONLY | O_CLOEXEC));
    const FileDescriptor out(
        ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (in.get() < 0 || out.get() < 0) {
        failure = std::strerror(errno);
        return false;
    }
    for (const CopiedMember& member : members) {
        char header[29];
        const ssize_t got =
            ::pread(in.get(), header, sizeof header, static_cast<off_t>(member.offset));
        const std::uint64_t header_size =
            got < 2 ? sizeof header : arc_header_size(static_cast<unsigned char>(header[1]));
        if (got < 0 || static_cast<std::uint64_t>(got) < header_size) {
            failure = "the archive changed while it was read";
            return false;
        }
        std::string renamed(header, header_size);
        std::string name = member.name;
        name.resize(13, '\0');
        renamed.replace(2, 13, name);
        bool ended = false;
        if (!write_all(out.get(), renamed) ||
            !copy_range(in.get(), out.get(), member.offset + header_size,
                        member.offset + member.length, ended)) {
            if (ended) return true;
            failure = std::strerror(errno);
            return false;
        }
    }
    if (write_all(out.get(), std::string_view("\x1a\0", 2))) return true;
    failure = std::strerror(errno);
    return false;
}

std::vector<std::string> name_unpacked(const std::string& stage,
                                       const std::vector<CopiedMember>& members) {
    std::vector<std::string> lines;
    for (const CopiedMember& member : members) {
        if (member.unpacked_as.empty()) continue;
        const std::string from = join_host_path(stage, member.name);
        const std::string to = join_host_path(stage, member.unpacked_as);
        struct stat st {};
        if (::lstat(from.c_str(), &st) != 0) continue;  // the tool did not unpack it
        std::error_code error;
        std::filesystem::create_directories(directory_of(to), error);
        if (!error &&
            ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
            error = std::error_code(errno, std::generic_category());
        if (!error) continue;
        ::unlink(from.c_str());
        lines.push_back(visible_text(member.unpacked_as) +
                        ": cannot be put in place: " + error.message() + "; not unpacked");
    }
    return lines;
}

bool cut_after_end_marker(const std::string& path, std::uint64_t end, std::string& failure) {
    if (end == 0) {
        failure = "no end marker";
        return false;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        failure = std::strerror(errno);
        return false;
    }
    if (static_cast<std::uint64_t>(st.st_size) == end) return true;
    // The date arc gave the archive (its newest member's) stays.
    if (::truncate(path.c_str(), static_cast<off_t>(end)) != 0) {
        failure = std::strerror(errno);
        return false;
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    return true;
}

}  // namespace goby::archivers
