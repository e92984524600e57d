#include "archiver_programs/zip_format.h"

#include <map>

namespace goby::archivers {
namespace {

enum class ZipAction { add, update, freshen, remove, view };

struct ZipLine {
    ZipAction action = ZipAction::add;
    bool paths = false, password = false, file_comments = false, zip_comment = false;
    bool keep_date = false, latest_time = false, license = false, help = false;
    bool recurse = false, include_hidden = false;
    bool mask_hidden = false, mask_read_only = false;
    std::string temp_dir;
    std::vector<std::string> exclude_words;
    ZipListing listing;
    std::string archive;
    std::vector<std::string> names;
    std::vector<std::string> notes;
    std::vector<std::string> errors;
};

void no_counterpart(ZipLine& line, const std::string& what) {
    line.notes.push_back(what + ": no counterpart on this system; left out");
}

void set_action(ZipLine& line, ZipAction action) {
    // Update takes new files as well as newer ones, so it covers a freshen.
    if (line.action == ZipAction::view || line.action == ZipAction::remove) return;
    if (action == ZipAction::freshen && line.action == ZipAction::update) return;
    line.action = action;
}

void view_switch(ZipLine& line, std::string_view modifiers) {
    line.action = ZipAction::view;
    for (const char c : modifiers) {
        switch (c) {
            case 'b':
                line.listing.brief = true;
                break;
            case 't':
                line.listing.brief = false;
                break;
            case 'c':
                line.listing.comments = true;
                break;
            case 'r':
                line.listing.reverse = true;
                break;
            case 'd':
                line.listing.order = ListOrder::date;
                break;
            case 'e':
                line.listing.order = ListOrder::extension;
                break;
            case 'n':
                line.listing.order = ListOrder::name;
                break;
            case 'o':
                line.listing.order = ListOrder::archive;
                break;
            case 'p':
                line.listing.order = ListOrder::percentage;
                break;
            case 's':
                line.listing.order = ListOrder::size;
                break;
            default:
                line.notes.push_back(std::string("-v") + c + ": not a view letter; left out");
        }
    }
}

void attribute_switch(ZipLine& line, char kind, std::string_view letters) {
    const bool include = kind == 'w';
    if (include && letters.empty()) letters = "hr";
    for (const char c : letters) {
        if (c == 'h') {
            (include ? line.include_hidden : line.mask_hidden) = true;
        } else if (c == 's' && !include) {
            line.mask_read_only = true;
        } else if (c == 'r' || c == 's') {
            // System files are the host's devices and pipes: never archived.
            if (include)
                line.notes.push_back("-w" + std::string(1, c) +
                                     ": system files are never archived here");
        } else {
            line.notes.push_back("-" + std::string(1, kind) + c + ": not an attribute; left out");
        }
    }
}

bool simple_letter(ZipLine& line, char c) {
    switch (c) {
        case 'c':
            line.file_comments = true;
            return true;
        case 'd':
            line.action = line.action == ZipAction::view ? line.action : ZipAction::remove;
            return true;
        case 'f':
            set_action(line, ZipAction::freshen);
            return true;
        case 'h':
            line.help = true;
            return true;
        case 'i':
            line.notes.push_back(
                "-i: no archive attribute on this system; every named file is taken");
            return true;
        case 'k':
            line.keep_date = true;
            return true;
        case 'l':
            line.license = true;
            return true;
        case 'o':
            line.latest_time = true;
            return true;
        case 'p':
            line.paths = true;
            return true;
        case 'q':
            no_counterpart(line, "-q (ANSI comments)");
            return true;
        case 'r':
            line.recurse = true;
            return true;
        case 's':
            line.password = true;
            return true;
        case 'u':
            set_action(line, ZipAction::update);
            return true;
        case 'z':
            line.zip_comment = true;
            return true;
        default:
            return false;
    }
}

void read_switch(ZipLine& line, const std::string& token) {
    const std::string_view body = std::string_view(token).substr(1);
    if (body.empty()) return;
    switch (body[0]) {
        case 'a':
            if (body.size() == 1) return no_counterpart(line, "-a (Implode ASCII)");
            break;
        case 'b':
            if (body.size() == 1) return no_counterpart(line, "-b (Implode Binary)");
            line.temp_dir = std::string(body.substr(1));
            return;
        case 'v':
            return view_switch(line, body.substr(1));
        case 'j':
        case 'w':
            if (body.size() > 1 || body[0] == 'w')
                return attribute_switch(line, body[0], body.substr(1));
            break;
        case 'x':
            if (body.size() > 1) line.exclude_words.emplace_back(body.substr(1));
            return;
        default:
            break;
    }
    for (const char c : body) {
        if (!simple_letter(line, c))
            line.notes.push_back("-" + std::string(1, c) + ": not a PKZIP switch; left out");
    }
}

ZipLine parse_line(const std::vector<std::string>& args) {
    ZipLine line;
    for (const std::string& token : args) {
        if (line.archive.empty() && token.starts_with('-')) {
            read_switch(line, token);
        } else if (line.archive.empty()) {
            line.archive = token;
        } else {
            line.names.push_back(token);
        }
    }
    return line;
}

std::vector<std::string> exclude_masks(const Context& context, const ZipLine& line, Plan& plan) {
    std::vector<std::string> masks;
    for (const std::string& word : line.exclude_words) {
        if (!word.starts_with('@')) {
            masks.push_back(word);
            continue;
        }
        const auto text = context.files.read(absolute_path(context.cwd, word.substr(1)));
        if (!text) {
            plan.errors.push_back("Exclude list not found: " + word.substr(1));
            plan.refused = true;
            continue;
        }
        for (const std::string& mask : list_lines(*text)) {
            if (is_dos_path(mask)) {
                plan.errors.push_back(mask + ": a DOS path in the exclude list; host paths only");
                plan.refused = true;
            } else {
                masks.push_back(
                    mask.find('/') == std::string::npos ? mask : absolute_path(context.cwd, mask));
            }
        }
    }
    return masks;
}

bool is_hidden(const std::string& path) {
    return base_name(path).starts_with('.');
}

// zip's own switches for what the line asks besides the names.
std::vector<std::string> zip_switches(const ZipLine& line, const Context& context, Plan& plan) {
    std::vector<std::string> argv{"zip"};
    // A new archive is simply made: zip would warn that there is nothing to update.
    if (line.action == ZipAction::update && exists(context, plan.archive)) argv.push_back("-u");
    if (line.action == ZipAction::freshen) argv.push_back("-f");
    if (line.action == ZipAction::remove) argv.push_back("-d");
    if (!line.paths && line.action != ZipAction::remove) argv.push_back("-j");
    argv.push_back("-nw");  // names are names, never zip's own patterns
    if (line.password) argv.push_back("-e");
    if (line.file_comments) {
        if (context.terminal)
            argv.push_back("-c");
        else
            plan.notes.push_back("-c: no terminal to ask the comments on; left out");
    }
    if (line.zip_comment) {
        if (context.terminal)
            argv.push_back("-z");
        else
            plan.notes.push_back("-z: no terminal to ask the comment on; left out");
    }
    if (line.latest_time) argv.push_back("-o");
    if (!line.temp_dir.empty()) {
        argv.push_back("-b");
        argv.push_back(absolute_path(context.cwd, line.temp_dir));
    }
    return argv;
}

// Without pathnames every file goes by its base name, from wherever it is; with them
// zip runs from each drive's root so that it stores the path below it.
void name_commands(const ZipLine& line, const Context& context, const std::vector<Named>& files,
                   Plan& plan) {
    const std::vector<std::string> head = zip_switches(line, context, plan);
    const bool asks =
        line.password || (context.terminal && (line.file_comments || line.zip_comment));
    std::vector<int> codes{0};
    if (line.action == ZipAction::update || line.action == ZipAction::freshen) codes.push_back(12);
    std::map<std::string, HostCommand> by_root;
    std::vector<std::string> order;
    for (const Named& file : files) {
        std::string root, name = file.path;
        if (line.paths || line.action == ZipAction::remove) {
            const std::string below = below_drive_root(context, file.path);
            root = file.path.substr(0, file.path.size() - below.size());
            name = line.paths ? safe_argument(below) : safe_argument(base_name(file.path));
            if (!line.paths) root.clear();
        }
        auto [it, inserted] = by_root.try_emplace(root);
        if (inserted) {
            order.push_back(root);
            it->second.argv = head;
            it->second.argv.push_back(plan.archive);
            it->second.directory = root;
            it->second.terminal_input = asks;
            if (line.temp_dir.empty()) it->second.temp_switch = "-b";
            it->second.success_codes = codes;
        }
        it->second.argv.push_back(name);
    }
    for (const std::string& root : order) plan.commands.push_back(by_root[root]);
}

void build_pkzip(const Context& context, const ZipLine& line, Plan& plan) {
    if (line.license) plan.commands.push_back(HostCommand{{"zip", "-L"}, ""});
    if (line.action == ZipAction::view) {
        if (!exists(context, plan.archive)) {
            plan.errors.push_back("Archive not found: " + line.archive);
            plan.refused = true;
            return;
        }
        plan.zip_listing = line.listing;
        return;
    }
    if (line.password && !context.terminal) {
        plan.errors.push_back(
            "-s: the password is asked on the terminal, and there is none; nothing done");
        plan.refused = true;
        return;
    }
    const bool archive_exists = exists(context, plan.archive);
    if ((line.action == ZipAction::freshen || line.action == ZipAction::remove) &&
        !archive_exists) {
        plan.errors.push_back("Archive not found: " + line.archive);
        plan.refused = true;
        return;
    }
    if (line.names.empty()) {
        plan.errors.push_back("No files named; nothing done");
        plan.refused = true;
        return;
    }
    const std::vector<std::string> masks = exclude_masks(context, line, plan);
    NameRules rules;
    rules.recurse = line.recurse;
    rules.hidden = line.include_hidden;
    rules.must_exist = line.action != ZipAction::remove;
    Gathered gathered = gather(context, line.names, rules);
    plan.errors.insert(plan.errors.end(), gathered.errors.begin(), gathered.errors.end());
    if (gathered.refused || plan.refused) {
        plan.refused = true;
        return;
    }
    std::vector<Named> files;
    for (const Named& file : gathered.files) {
        if (excluded(masks, file.path)) continue;
        if (line.mask_hidden && is_hidden(file.path)) continue;
        if (line.mask_read_only && file.info.read_only) continue;
        files.push_back(file);
    }
    if (files.empty()) {
        plan.errors.push_back("No files to take; nothing done");
        plan.refused = true;
        return;
    }
    std::vector<std::string> stored;
    for (const Named& file : files)
        stored.push_back(line.paths ? below_drive_root(context, file.path) : base_name(file.path));
    if (const auto clash = first_clash(stored)) {
        plan.errors.push_back("Two files would be stored as " + *clash + "; nothing written");
        plan.refused = true;
        return;
    }
    name_commands(line, context, files, plan);
    plan.stage_archive = true;
    if (line.action == ZipAction::remove) plan.removes = stored;
    if (line.action == ZipAction::add || line.action == ZipAction::update) plan.must_hold = stored;
    plan.keep_archive_time = line.keep_date && archive_exists;
}

}  // namespace

Plan plan_pkzip(const Context& context, const std::vector<std::string>& args) {
    Plan plan;
    plan.kind = ArchiveKind::zip;
    const ZipLine line = parse_line(args);
    plan.notes = line.notes;
    if (line.help || args.empty()) {
        plan.usage = true;
        return plan;
    }
    if (line.archive.empty()) {
        plan.errors.push_back("No archive named; nothing done");
        plan.refused = true;
        return plan;
    }
    if (is_dos_path(line.archive) || is_dos_path(line.temp_dir)) {
        plan.errors.push_back("A DOS path on the line; host paths only: nothing done");
        plan.refused = true;
        return plan;
    }
    plan.archive = archive_path(context, line.archive, "ZIP");
    if (refused_as_unmapped(context, line.archive, plan.archive, plan) ||
        refused_as_unmapped(context, line.temp_dir, absolute_path(context.cwd, line.temp_dir),
                            plan))
        return plan;
    build_pkzip(context, line, plan);
    if (plan.refused) plan.commands.clear();
    return plan;
}

Plan plan_pkunzip(const Context& context, const std::vector<std::string>& args) {
    Plan plan;
    plan.kind = ArchiveKind::zip;
    bool overwrite = false, newer = false, freshen = false, test = false, screen = false;
    std::optional<ZipListing> listing;
    std::vector<std::string> words;
    for (const std::string& token : args) {
        if (!words.empty() || !token.starts_with('-') || token.size() < 2) {
            words.push_back(token);
            continue;
        }
        ZipLine view;
        switch (token[1]) {
            case 'o':
                overwrite = true;
                break;
            case 'n':
                newer = true;
                break;
            case 'f':
                freshen = true;
                break;
            case 't':
                test = true;
                break;
            case 'c':
                screen = true;
                break;
            case 'd':
                break;  // the stored paths are always kept
            case 'v':
                view_switch(view, std::string_view(token).substr(2));
                listing = view.listing;
                plan.notes.insert(plan.notes.end(), view.notes.begin(), view.notes.end());
                break;
            case 's':
                plan.notes.push_back("-s: the password is asked when a member needs one");
                break;
            default:
                plan.notes.push_back(token + ": not a PKUNZIP switch; left out");
        }
    }
    if (words.empty()) {
        plan.usage = true;
        return plan;
    }
    for (const std::string& word : words) {
        if (is_dos_path(word)) {
            plan.errors.push_back(word + ": a DOS path; host paths only: nothing done");
            plan.refused = true;
            return plan;
        }
    }
    plan.archive = archive_path(context, words[0], "ZIP");
    if (refused_as_unmapped(context, words[0], plan.archive, plan)) return plan;
    if (!exists(context, plan.archive)) {
        plan.errors.push_back("Archive not found: " + words[0]);
        plan.refused = true;
        return plan;
    }
    if (listing) {
        plan.zip_listing = listing;
        return plan;
    }
    // A word after the archive's name is a member's name, even one that starts with "-";
    // an unpack's first word may name the directory instead.
    ZipReading reading;
    reading.members.assign(words.begin() + 1, words.end());
    if (test || screen) {
        reading.command = test ? ZipReadCommand::test : ZipReadCommand::screen;
        plan.zip_reading = reading;
        return plan;
    }
    std::string destination = context.cwd;
    if (words.size() > 1 && is_destination(context, words[1])) {
        destination = absolute_path(context.cwd, words[1]);
        reading.members.erase(reading.members.begin());
        if (refused_as_unmapped(context, words[1], destination, plan)) return plan;
    }
    reading.command = ZipReadCommand::unpack;
    reading.destination = destination;
    reading.existing = overwrite          ? Existing::replace
                       : freshen          ? Existing::freshen
                       : newer            ? Existing::newer
                       : context.terminal ? Existing::ask
                                          : Existing::keep;
    if (!exists(context, destination)) plan.make_directories.push_back(destination);
    plan.zip_reading = reading;
    return plan;
}

}  // namespace goby::archivers
