/*
 * Turns the settings into the parameter line for one of the five archivers. build_command works in
 * layers: option switches first, then a move or view switch that replaces them, then the
 * attribute, temporary-directory and exclude parts, and last the archive name and list argument.
 * The order decides what survives, since a replacement drops what was gathered before it. Nothing
 * is written or run here; the environment is only read. Callers must compare the length of the
 * result with the capacity themselves.
 */
#include "archiver_commands/command_builder.h"

#include "archiver/archiver_table.h"
#include "names/environment.h"
#include "names/paths.h"

namespace goby {

namespace {

// These are 1-based option numbers as Settings::option takes them, and the same number can mean
// something else for another archiver.
constexpr int zip_exclude_files = 16;
constexpr int recurse_subdirectories = 11;  // ZIP's and LZH's
constexpr int arc_move_files = 3;
constexpr int pak_with_more = 12;
constexpr int pak_with_timestamping = 13;
constexpr int pak_add = 15, pak_update = 17;

// An empty path stays empty, which build_command reads as no directory set.
std::string with_backslash(std::string path) {
    return path.empty() ? path : add_backslash(path);
}

// Each switch ends in a blank, so further parts can be put before or after the result without a
// separator.
std::string option_switches(const Settings& settings, int archiver_index) {
    std::string switches;
    for (int n = 1; n <= option_count(archiver_index); ++n) {
        if (settings.option(n)) {
            switches += switch_prefix(archiver_index);
            switches += option_letter(archiver_index, n);
            switches += ' ';
        }
    }
    return switches;
}

std::string attribute_switches(const Settings& settings) {
    std::string switches;
    // The letters count from 1 and the settings array from 0. The -j loop covers all three
    // attributes, the -w loop below only Hidden and System.
    for (int i = 1; i <= 3; ++i) {
        if (settings.mask_attr[static_cast<std::size_t>(i - 1)]) {
            switches += std::string("-j") + attribute_letter(i) + ' ';
        }
    }
    for (int i = 1; i <= 2; ++i) {
        if (settings.include_attr[static_cast<std::size_t>(i - 1)]) {
            switches += std::string("-w") + attribute_letter(i) + ' ';
        }
    }
    return switches;
}

// ARC can ask for a move through its own option 3 as well as through move_mode; for the others
// move_mode alone decides.
bool move_asked(const Settings& settings, int archiver_index) {
    return settings.move_mode != 0 ||
           (archiver_index == archiver_arc && settings.option(arc_move_files));
}

}  // namespace

std::string_view switch_prefix(int archiver_index) {
    return archiver_index == archiver_zip || archiver_index == archiver_pak ? "-" : "";
}

std::string move_switch(const Settings& settings, int archiver_index) {
    switch (archiver_index) {
        case archiver_arc:
            return "m  ";
        case archiver_pak: {
            char letter = 'u';
            // The last option that is on wins: with 15 and 17 both on, the letter of 17 is used.
            // With none on, the letter stays u.
            for (int n = pak_add; n <= pak_update; ++n) {
                if (settings.option(n)) letter = option_letter(archiver_pak, n);
            }
            return std::string("-m") + letter + ' ';
        }
        case archiver_zoo:
            return "aM ";
        case archiver_lzh:
            return "m ";
        default:
            return std::string("-") + move_letter(settings.move_mode) + "  ";
    }
}

std::string view_switch(const Settings& settings, int archiver_index) {
    switch (archiver_index) {
        case archiver_arc:
            return "l ";
        case archiver_pak: {
            std::string view = "-v";
            if (settings.option(pak_with_more)) view += 'm';
            if (settings.option(pak_with_timestamping)) view += 'c';
            return view + ' ';
        }
        case archiver_zoo:
        case archiver_lzh:
            return "v ";
        default: {
            constexpr int brief = 1, comments = 3, reverse = 4;
            // The letters pile up on one switch: brief, comments and reverse together give
            // "-vbcr", and the sort letter follows.
            std::string view = settings.view_flag(brief) ? "-vb" : "-vt";
            if (settings.view_flag(comments)) view += 'c';
            if (settings.view_flag(reverse)) view += 'r';
            view += view_sort_letter(view_sort_index(settings));
            return view + ' ';
        }
    }
}

std::string exclude_switch(std::string_view line, std::string_view exclude_file) {
    std::string s(line);
    if (const std::size_t at = s.find("-x"); at != std::string::npos) s.erase(at, 2);
    return s + "-x@" + std::string(exclude_file);
}

// For ZIP the environment can turn the switch on even when option 16 is off. The callers that
// prepare the exclude file ask this same function, so the file and the switch go together.
bool exclude_switch_on(const Dos& dos, const Settings& settings, int archiver_index,
                       std::string_view editor_global) {
    if (archiver_index != archiver_zip) return false;
    return settings.option(zip_exclude_files) ||
           (env_is_set(dos, "GBXL") && is_env_reference(editor_global));
}

std::string exclude_file_for(const Dos& dos, std::string_view editor_global,
                             std::string_view exclude_file_name) {
    // First match wins: GBXL in environment mode, then the variable that exclude_file_name names,
    // then that name itself, then the default.
    if (in_environment_mode(editor_global) && env_is_set(dos, "GBXL")) {
        return env_value(dos, "GBXL");
    }
    if (env_is_set(dos, exclude_file_name)) return env_value(dos, exclude_file_name);
    if (!exclude_file_name.empty()) return std::string(exclude_file_name);
    return "GOBY.EXL";
}

// A move or a view replaces the option switches, so option 11 never reaches the line then and must
// not count as recursion here.
bool line_recurses(const Settings& settings, int archiver_index) {
    const bool has_recursion = archiver_index == archiver_zip || archiver_index == archiver_lzh;
    return has_recursion && settings.option(recurse_subdirectories) &&
           !move_asked(settings, archiver_index) && !settings.view_on;
}

// The password (ZIP option 12) never goes on the line, where any process list would
// show it: the option gives only its letter.
std::string build_command(const Dos& dos, const CommandInput& input) {
    const Settings& settings = input.settings;
    const int a = input.archiver_index;

    const std::string output_directory =
        with_backslash(resolve_setting(dos, input.editor_global, "GBOUT", settings.output_path));
    std::string archive_spec = settings.archive_name.str();
    if (!has_path(archive_spec) && !output_directory.empty()) {
        archive_spec = output_directory + archive_spec;
    }
    // Only ZIP's temporary path is resolved; the others take a "%" value as it stands.
    const std::string temporary_directory = with_backslash(
        a == archiver_zip ? resolve_setting(dos, input.editor_global, "TEMP", settings.temp_path)
                          : settings.temp_path.str());

    std::string switches = option_switches(settings, a);
    const int method = settings.compression_method;
    // Methods 0 and 1 add no switch.
    if (method >= 2 && method <= 4) {
        switches = std::string("-") + compression_letter(method) + ' ' + switches;
    }
    // Both lines assign instead of appending, so the options and the compression method are
    // dropped. View comes second and therefore wins over a move.
    if (move_asked(settings, a)) switches = move_switch(settings, a);
    if (settings.view_on) switches = view_switch(settings, a);
    // Added after the replacements, so the attributes hold for moves and views too.
    if (a == archiver_zip) switches += attribute_switches(settings);
    if (!temporary_directory.empty() && a != archiver_arc) {
        switches = std::string(switch_prefix(a)) + "b" + temporary_directory + " " + switches + " ";
    }

    std::string line = switches;
    // Comes after the other switches because it edits the finished text.
    if (exclude_switch_on(dos, settings, a, input.editor_global)) {
        line = exclude_switch(line, input.exclude_file) + " ";
    }
    line += archive_spec + " ";
    // The list argument must stay last: run_lines cuts the ZOO and LZH line at its first '@' and
    // runs with what stands before it.
    if (!settings.view_on) line += input.list_argument;
    return line;
}

}  // namespace goby
