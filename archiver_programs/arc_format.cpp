#include "archiver_programs/arc_format.h"

#include <set>

#include "archiver_programs/archive_readers.h"
#include "archiver_programs/contained_unpack.h"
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

std::string modifiers(const ArcJob& job, bool extracting) {
    std::string out;
    if (job.store && !extracting) out += 's';
    if (job.quiet_warnings) out += 'w';
    if (job.quiet_notes) out += 'n';
    if (job.overwrite && extracting) out += 'o';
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

void add_files(const Context& context, ArcJob& job, Plan& plan) {
    const Gathered gathered = gather(context, job.names, NameRules{});
    plan.errors.insert(plan.errors.end(), gathered.errors.begin(), gathered.errors.end());
    if (gathered.refused) {
        plan.refused = true;
        return;
    }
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
    HostCommand run{{"arc", std::string(1, command) + modifiers(job, false), plan.archive}, ""};
    run.in_stage = true;
    for (std::size_t i = 0; i < aliases.size(); ++i) {
        plan.stage.push_back(StageEntry{gathered.files[i].path, aliases[i]});
        run.argv.push_back(safe_argument(aliases[i]));
        if (job.command == 'm' || job.move)
            plan.moved.push_back(MovedFile{gathered.files[i].path, aliases[i]});
    }
    plan.stage_archive = true;
    plan.commands.push_back(run);
    if (command == 'a') plan.must_hold = aliases;
}

std::optional<std::vector<ArcEntry>> entries_of(const Context& context,
                                                const std::string& archive) {
    const auto bytes = context.files.read(archive);
    if (!bytes) return std::nullopt;
    return read_arc_entries(TextBytes(*bytes));
}

// Unpacking goes through a staging directory (see Unpack): arc never finds a file
// there to ask about. PAK's own methods go to unar, the rest to arc.
void extract(const Context& context, const ArcJob& job, Plan& plan, bool pak_methods_by_unar) {
    std::string destination = context.cwd;
    std::vector<std::string> masks(job.names.begin(), job.names.end());
    if (!masks.empty() && is_destination(context, masks.front())) {
        destination = absolute_path(context.cwd, masks.front());
        if (unmapped_dos_name(context, masks.front(), destination)) {
            refuse(plan, unmapped_dos_name_error(masks.front()) + "; nothing done");
            return;
        }
        masks.erase(masks.begin());
        if (!exists(context, destination)) plan.make_directories.push_back(destination);
    }
    const auto entries = entries_of(context, plan.archive);
    if (!entries) {
        refuse(plan,
               plan.archive + ": not an ARC or PAK archive this program can read; nothing done");
        return;
    }
    Unpack unpack;
    unpack.destination = destination;
    unpack.existing = job.overwrite      ? Existing::replace
                      : context.terminal ? Existing::ask
                                         : Existing::keep;
    unpack.every_member = true;
    HostCommand by_arc{{"arc", "x" + modifiers(job, false), plan.archive}, ""};
    HostCommand by_unar{{"unar", "-D", "-o", ".", "-i", "--", plan.archive}, ""};
    by_arc.in_stage = by_unar.in_stage = true;
    bool all_by_arc = masks.empty();
    for (std::size_t index = 0; index < entries->size(); ++index) {
        const ArcEntry& entry = (*entries)[index];
        bool asked = masks.empty();
        for (const std::string& mask : masks) asked = asked || dos_match(mask, entry.name);
        if (!asked) continue;
        if (climbs_out(entry.name) || entry.name.find(':') != std::string::npos) {
            plan.errors.push_back(entry.name +
                                  ": a name that climbs out of the directory; not unpacked");
            all_by_arc = false;
            continue;
        }
        unpack.members.push_back(UnpackMember{entry.name, entry.size, entry.crc});
        if (entry.method > 9 && pak_methods_by_unar) {
            by_unar.argv.push_back(std::to_string(index));
            all_by_arc = false;
        } else {
            by_arc.argv.push_back(safe_argument(entry.name));
        }
    }
    if (all_by_arc) by_arc.argv.resize(3);  // every member: arc needs no names
    if (by_arc.argv.size() > 3 || all_by_arc) plan.commands.push_back(by_arc);
    if (by_unar.argv.size() > 7) plan.commands.push_back(by_unar);
    plan.unpack = unpack;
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
            if (pak_methods_by_unar && job.command != 'c' && job.command != 'p') {
                // arc cannot read PAK's own methods; lsar lists and tests them.
                const auto entries = entries_of(context, plan.archive);
                bool own_methods = false;
                for (const ArcEntry& entry : entries.value_or(std::vector<ArcEntry>{}))
                    own_methods = own_methods || entry.method > 9;
                if (own_methods) {
                    plan.commands.push_back(
                        HostCommand{{"lsar", job.command == 't' ? "-t" : "-l", plan.archive}, ""});
                    break;
                }
            }
            HostCommand run{
                {"arc", std::string(1, job.command) + modifiers(job, false), plan.archive}, ""};
            for (const std::string& member : job.names) run.argv.push_back(safe_argument(member));
            plan.commands.push_back(run);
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
    if (unmapped_dos_name(context, job.archive, plan.archive))
        refuse(plan, unmapped_dos_name_error(job.archive) + "; nothing done");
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

}  // namespace goby::archivers
