#include "archiver_programs/lzh_zoo_format.h"

namespace goby::archivers {
namespace {

// The letters before the archive, each alone or together; the rest are names.
struct Line {
    std::string letters;
    std::string archive;
    std::vector<std::string> names;
};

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
    plan.archive = archive_path(context, line.archive, extension);
    return !refused_as_unmapped(context, line.archive, plan.archive, plan);
}

// The destination and the member names of an unpacking line; empty when the
// destination is refused.
std::string destination_of(const Context& context, std::vector<std::string>& names, Plan& plan) {
    if (names.empty() || !is_destination(context, names.front())) return context.cwd;
    const std::string destination = absolute_path(context.cwd, names.front());
    if (refused_as_unmapped(context, names.front(), destination, plan)) return {};
    names.erase(names.begin());
    if (!exists(context, destination)) plan.make_directories.push_back(destination);
    return destination;
}

// The member names a line gives: a path's stored form, a mask or name as it is.
std::vector<std::string> member_words(const Context& context, const std::vector<std::string>& names,
                                      bool paths) {
    std::vector<std::string> out;
    for (const std::string& name : names) {
        if (name.find('/') == std::string::npos)
            out.push_back(name);
        else
            out.push_back(paths ? below_drive_root(context, absolute_path(context.cwd, name))
                                : base_name(name));
    }
    return out;
}

// The files a writing line takes and the names they are stored under: the base name,
// or the path below the drive's root when pathnames are stored.
bool gather_files(const Context& context, const std::vector<std::string>& names, bool recurse,
                  bool paths, bool zoo, Plan& plan) {
    NameRules rules;
    rules.recurse = recurse;
    const Gathered gathered = gather(context, names, rules);
    plan.errors.insert(plan.errors.end(), gathered.errors.begin(), gathered.errors.end());
    if (gathered.refused) {
        plan.refused = true;
        return false;
    }
    if (gathered.files.empty()) return refuse(plan, "No files to take; nothing done");
    std::vector<std::string> stored;
    for (const Named& file : gathered.files)
        stored.push_back(paths ? below_drive_root(context, file.path) : base_name(file.path));
    if (const auto clash = first_clash(stored))
        return refuse(plan, "Two files would be stored as " + *clash + "; nothing written");
    // A ZOO header counts the name and the directory in one byte each, with their NUL.
    for (const std::string& name : stored) {
        const std::size_t slash = name.rfind('/');
        const std::size_t directory = slash == std::string::npos ? 0 : slash;
        const std::size_t file = slash == std::string::npos ? name.size() : name.size() - slash - 1;
        if (zoo && (file > 254 || directory > 254))
            return refuse(plan, name + ": too long for a ZOO member's name; nothing written");
    }
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const std::string& path = gathered.files[i].path;
        plan.own->files.push_back(
            ArchiveFile{path, stored[i], zoo ? context.files.dos_name(path) : std::string()});
    }
    return true;
}

void plan_extract(const Context& context, std::vector<std::string> names, bool paths, Plan& plan) {
    plan.own->command = OwnCommand::extract;
    plan.own->destination = destination_of(context, names, plan);
    plan.own->members = member_words(context, names, paths);
    plan.own->ask = context.terminal;
}

}  // namespace

Plan plan_lha(const Context& context, const std::vector<std::string>& args) {
    Plan plan;
    plan.kind = ArchiveKind::lzh;
    Line line = split_line(args, "fde?mstxpraulvh");
    char command = 0;
    for (const char c : line.letters) {
        if (std::string_view("afudmelvtx").find(c) != std::string_view::npos && command == 0)
            command = c;
    }
    if (has(line.letters, 's'))
        plan.notes.push_back("s: no self-extracting archives on this system; left out");
    if (command == 'x' && !has(line.letters, 'e'))
        command = 'e';  // "x": extended names, which host names always are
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
    const bool writes = command == 'a' || command == 'u' || command == 'm';
    if (!writes && !exists(context, plan.archive)) {
        refuse(plan, "Archive not found: " + line.archive);
        return plan;
    }
    plan.own = OwnArchiveRun{};
    OwnArchiveRun& run = *plan.own;
    const bool paths = has(line.letters, 'p');
    switch (command) {
        case 'a':
        case 'u':
        case 'f':
        case 'm':
            // "m" moves new files: one the archive already holds newer stays where it is.
            run.command = command == 'a'   ? OwnCommand::add
                          : command == 'f' ? OwnCommand::freshen
                                           : OwnCommand::update;
            run.move = command == 'm';
            gather_files(context, line.names, has(line.letters, 'r'), paths, false, plan);
            break;
        case 'd':
            if (line.names.empty()) {
                refuse(plan, "No members named; nothing done");
                break;
            }
            run.command = OwnCommand::remove;
            run.members = member_words(context, line.names, paths);
            break;
        case 'e':
            plan_extract(context, line.names, paths, plan);
            break;
        case 't':
            run.command = OwnCommand::test;
            break;
        default:
            run.command = OwnCommand::list;
    }
    if (plan.refused) plan.own.reset();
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
    if (has(line.letters, 'g'))
        plan.notes.push_back("g: no generations of a member are kept on this system; left out");
    if (has(line.letters, 'I')) {
        refuse(plan,
               "I: names are not read from standard input here; give them on the line "
               "or in an @list; nothing done");
        return plan;
    }
    if (!archive_named(context, line, "ZOO", plan)) return plan;
    plan.own = OwnArchiveRun{};
    OwnArchiveRun& run = *plan.own;
    const bool paths = has(line.letters, ':');
    run.pack = has(line.letters, 'P');
    run.keep_backup = run.pack && !has(line.letters, 'E');
    run.fix_date = has(line.letters, 'T');
    run.quiet = has(line.letters, 'q');
    const bool adds = has(line.letters, 'a') || has(line.letters, 'u') || has(line.letters, 'f') ||
                      has(line.letters, 'M');
    if (!adds && !exists(context, plan.archive)) {
        refuse(plan, "Archive not found: " + line.archive);
        plan.own.reset();
        return plan;
    }
    if (has(line.letters, 'e') || has(line.letters, 'x')) {
        plan_extract(context, line.names, paths, plan);
        run.overwrite = has(line.letters, 'S');
    } else if (adds) {
        // "f" adds fast: the same here, where adding is never slow to look for a member.
        run.command = has(line.letters, 'u') ? OwnCommand::update : OwnCommand::add;
        run.move = has(line.letters, 'M');
        gather_files(context, line.names, false, paths, true, plan);
    } else if (has(line.letters, 'D')) {
        if (line.names.empty()) {
            refuse(plan, "No members named; nothing done");
        } else {
            run.command = OwnCommand::remove;
            run.members = member_words(context, line.names, paths);
        }
    } else if (has(line.letters, 'c')) {
        // Comments are typed; without a terminal they would all be read as empty.
        if (!context.terminal) refuse(plan, "c: comments are typed on a terminal; nothing done");
        run.command = OwnCommand::comment;
        run.members = member_words(context, line.names, paths);
    } else if (run.pack || run.fix_date) {
        run.command = OwnCommand::rewrite;
    } else if (has(line.letters, 'v') || has(line.letters, 'l')) {
        run.command = OwnCommand::list;
    } else if (has(line.letters, 't')) {
        run.command = OwnCommand::test;
    } else {
        refuse(plan, "No command given; nothing done");
    }
    if (plan.refused) plan.own.reset();
    return plan;
}

}  // namespace goby::archivers
