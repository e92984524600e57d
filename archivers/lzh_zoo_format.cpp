/*
 * Turns LHA and ZOO command lines into plans; apart from looking at files it carries nothing out.
 * A line is split into letters, archive and names, a command is chosen from the letters, the
 * archive path is resolved and checked, and a host command is added to the plan. Commands that
 * change an LZH archive are set to run in a staging directory on a copy of it, with lists of names
 * for the runner to act on. A refused plan is left without commands.
 */
#include "archivers/lzh_zoo_format.h"

namespace goby::archivers {
namespace {

// The letters before the archive, each alone or together; the rest are names.
struct Line {
    std::string letters;
    std::string archive;
    std::vector<std::string> names;
};

// Until an archive is found, a token made wholly of alphabet letters counts as letters if it is
// the first such token, a single letter or marked with a dash. In LHA's "e test X.C", e is a
// letter, test is the archive although its letters all fit, and X.C is a name.
Line split_line(const std::vector<std::string>& args, std::string_view alphabet) {
    Line line;
    for (const std::string& token : args) {
        const std::string_view body =
            std::string_view(token).substr(token.starts_with('-') ? 1 : 0);
        if (!line.archive.empty()) {
            line.names.push_back(token);
        } else if (!body.empty() && body.find_first_not_of(alphabet) == std::string_view::npos &&
                   (line.letters.empty() || body.size() == 1 || token.starts_with('-'))) {
            line.letters += body;
        } else {
            line.archive = token;
        }
    }
    return line;
}

// Returns false so that a check can refuse and return in one statement. Commands already added are
// dropped, so a refused plan cannot run part of its work.
bool refuse(Plan& plan, const std::string& why) {
    plan.errors.push_back(why);
    plan.refused = true;
    plan.commands.clear();
    return false;
}

bool has(const std::string& letters, char c) {
    return letters.find(c) != std::string::npos;
}

bool archive_named(const Context& context, const Line& line, std::string_view extension,
                   Plan& plan) {
    if (line.archive.empty()) return refuse(plan, "No archive named; nothing done");
    if (is_dos_path(line.archive))
        return refuse(plan, line.archive + ": a DOS path; host paths only: nothing done");
    // Set before the last check, so plan.archive can be filled even on a refusal; callers go by
    // the return value.
    plan.archive = archive_path(context, line.archive, extension);
    if (unmapped_dos_name(context, line.archive, plan.archive))
        return refuse(plan, unmapped_dos_name_error(line.archive) + "; nothing done");
    return true;
}

// The destination and the member names of an unpacking line; empty when the
// destination is refused.
std::string destination_of(const Context& context, std::vector<std::string>& names, Plan& plan) {
    // Without a destination the names are left alone and the current directory is used. Otherwise
    // the first name is erased from the caller's list, so the members must be taken from that list
    // after this call.
    if (names.empty() || !is_destination(context, names.front())) return context.cwd;
    const std::string destination = absolute_path(context.cwd, names.front());
    if (unmapped_dos_name(context, names.front(), destination)) {
        refuse(plan, unmapped_dos_name_error(names.front()) + "; nothing done");
        return {};
    }
    names.erase(names.begin());
    // Only noted here; the directory is made when the plan is carried out.
    if (!exists(context, destination)) plan.make_directories.push_back(destination);
    return destination;
}

// Member names as the archive holds them: a marked file's base name.
std::vector<std::string> member_names(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const std::string& name : names)
        out.push_back(name.find('/') == std::string::npos ? name : base_name(name));
    return out;
}

void lha_write(const Context& context, const Line& line, char command, Plan& plan) {
    NameRules rules;
    rules.recurse = has(line.letters, 'r');
    const Gathered gathered = gather(context, line.names, rules);
    // Errors that do not refuse the line are kept in the plan while the files that were gathered
    // go ahead.
    plan.errors.insert(plan.errors.end(), gathered.errors.begin(), gathered.errors.end());
    if (gathered.refused) {
        plan.refused = true;
        return;
    }
    if (gathered.files.empty()) return void(refuse(plan, "No files to take; nothing done"));
    const bool paths = has(line.letters, 'p');
    std::vector<std::string> stored;
    for (const Named& file : gathered.files)
        stored.push_back(paths ? below_drive_root(context, file.path) : base_name(file.path));
    // Without p, A/X.C and B/X.C would both be staged as X.C, a name that only one file can have
    // there.
    if (const auto clash = first_clash(stored))
        return void(refuse(plan, "Two files would be stored as " + *clash + "; nothing written"));
    // jlha stores a name as it is given and keeps NAME.bak beside the archive: it works
    // in the staging directory on the files' stored names and a copy of the archive.
    HostCommand run{
        {"jlha", std::string(1, command == 'm' ? 'u' : command), base_name(plan.archive)}, ""};
    run.in_stage = true;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        plan.stage.push_back(StageEntry{gathered.files[i].path, stored[i]});
        run.argv.push_back(stored[i]);  // jlha reads every word after the archive as a name
        // A move is given to jlha as u, and the originals are merely listed: the runner deletes
        // each one after seeing its stored name in the archive.
        if (command == 'm') plan.moved.push_back(MovedFile{gathered.files[i].path, stored[i]});
    }
    plan.stage_archive = true;
    plan.commands.push_back(run);
    // Freshening adds no new members, so a file that the archive does not hold afterwards is no
    // failure there.
    if (command != 'f') plan.must_hold = stored;
}

}  // namespace

Plan plan_lha(const Context& context, const std::vector<std::string>& args) {
    Plan plan;
    plan.kind = ArchiveKind::lzh;
    Line line = split_line(args, "fde?mstxpraulvh");
    char command = 0;
    // The first command letter on the line wins: in "mu" the command is m.
    for (const char c : line.letters) {
        if (std::string_view("afudmelvtx").find(c) != std::string_view::npos && command == 0)
            command = c;
    }
    if (has(line.letters, 's'))
        plan.notes.push_back("s: no self-extracting archives on this system; left out");
    if (has(line.letters, 'a'))
        plan.notes.push_back("a: file attributes are not stored by jlha; left out");
    if (command == 'x' && !has(line.letters, 'e'))
        command = 'e';  // "x": extended names, jlha's own
    // A question mark or h asks for the usage text only when no command letter is present; a line
    // without an archive gets it in any case.
    if (line.archive.empty() ||
        (command == 0 && (has(line.letters, '?') || has(line.letters, 'h')))) {
        plan.usage = true;
        return plan;
    }
    if (command == 0) {
        refuse(plan, "No command given; nothing done");
        return plan;
    }
    if (!archive_named(context, line, "LZH", plan)) return plan;
    // These three may create the archive; the other commands need one that exists.
    const bool writes = command == 'a' || command == 'u' || command == 'm';
    if (!writes && !exists(context, plan.archive)) {
        refuse(plan, "Archive not found: " + line.archive);
        return plan;
    }
    switch (command) {
        case 'a':
        case 'u':
        case 'f':
        case 'm':
            lha_write(context, line, command, plan);
            break;
        case 'd': {
            if (line.names.empty()) {
                refuse(plan, "No members named; nothing done");
                break;
            }
            HostCommand run{{"jlha", "d", base_name(plan.archive)}, ""};
            // Deleting rewrites the archive, so it is done on the staged copy, which then replaces
            // the old file.
            run.in_stage = true;
            for (const std::string& member : member_names(line.names)) run.argv.push_back(member);
            plan.removes = member_names(line.names);
            plan.stage_archive = true;
            plan.commands.push_back(run);
            break;
        }
        case 'e': {
            // Must come before member_names below, since it takes the destination off line.names.
            // An empty result means that the plan is already refused.
            const std::string destination = destination_of(context, line.names, plan);
            if (destination.empty()) break;
            // jlha keeps the stored case and, with nobody to ask, skips what exists.
            HostCommand run{{"jlha", "xw=" + destination, plan.archive}, ""};
            run.terminal_input = context.terminal;
            for (const std::string& member : member_names(line.names)) run.argv.push_back(member);
            plan.commands.push_back(run);
            break;
        }
        default:
            // lhasa tests; jlha lists, since lhasa shows upper-case names in lower case.
            if (command == 't')
                plan.commands.push_back(HostCommand{{"lhasa", "t", plan.archive}, ""});
            else
                plan.commands.push_back(HostCommand{{"jlha", "v", plan.archive}, ""});
    }
    return plan;
}

Plan plan_zoo(const Context& context, const std::vector<std::string>& args) {
    Plan plan;
    plan.kind = ArchiveKind::zoo;
    Line line = split_line(args, "cDe?aqETP:CguvSIfMxlth");
    if (line.archive.empty() || has(line.letters, '?') || has(line.letters, 'h')) {
        plan.usage = true;
        return plan;
    }
    // Tested ahead of the archive, so a writing letter is refused whether or not the archive
    // exists. The first match in this string is the one reported, not the first on the line: "cu"
    // names u.
    for (const char c : std::string_view("aDuEfMPcgTI")) {
        if (has(line.letters, c)) {
            refuse(plan, std::string(1, c) +
                             ": nothing on this system creates or changes ZOO archives (ZOO reads, "
                             "lists and unpacks only); nothing done");
            return plan;
        }
    }
    if (!archive_named(context, line, "ZOO", plan)) return plan;
    if (!exists(context, plan.archive)) {
        refuse(plan, "Archive not found: " + line.archive);
        return plan;
    }
    // Unpacking is looked for before listing, and listing before testing, so "xt" unpacks.
    if (has(line.letters, 'e') || has(line.letters, 'x')) {
        const std::string destination = destination_of(context, line.names, plan);
        if (destination.empty()) return plan;
        // unar keeps the names and, unless told to overwrite, skips what exists.
        HostCommand run{
            {"unar", "-D", "-o", destination, has(line.letters, 'S') ? "-f" : "-s", plan.archive},
            ""};
        for (const std::string& member : member_names(line.names)) run.argv.push_back(member);
        plan.commands.push_back(run);
    } else if (has(line.letters, 'v') || has(line.letters, 'l')) {
        plan.commands.push_back(HostCommand{{"lsar", "-l", plan.archive}, ""});
    } else if (has(line.letters, 't')) {
        plan.commands.push_back(HostCommand{{"lsar", "-t", plan.archive}, ""});
    } else {
        refuse(plan, "No command given; nothing done");
    }
    return plan;
}

}  // namespace goby::archivers
