/*
 * Runs the archiver and the matching unpacker on the current archive, and asks for the names those
 * runs use. The three commands work on a shared session, give up early when something they need is
 * lacking, and otherwise pass a program and a finished parameter line to run_with_frame. Unpacking
 * has more steps: it looks for the program, settles the destination, then joins both names into
 * the line. The prompts change no setting themselves; they return the value to keep, which is the
 * old one unless Enter ended the input and the name was accepted.
 */
#include "archiver_commands/unpack.h"

#include "archiver/archiver_table.h"
#include "archiver/run_program.h"
#include "names/environment.h"
#include "names/paths.h"
#include "names/search.h"
#include "platform/dos/dos.h"
#include "platform/text.h"
#include "screen/dialog.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "structures/drive_structure.h"

namespace goby {

namespace {

// Taken from the field types, so the limits the prompts check follow the settings record when a
// field changes size.
constexpr std::size_t archive_name_capacity = decltype(Settings::archive_name)::capacity();
constexpr std::size_t output_path_capacity = decltype(Settings::output_path)::capacity();

void show_long_tone_message(Screen& screen, std::string_view text) {
    show_message(screen, text, 1500, 15, 2000);
}

// The archiver program still holds the mask of a search that found nothing.
bool archiver_usable(ArchiverSession& session) {
    if (!has_wildcard(session.settings.archiver_program)) return true;
    show_long_tone_message(session.screen, "Archiver specified by wildcard!");
    return false;
}

// A line longer than text_capacity is refused before the program starts rather than cut, since a
// cut line could name another file or directory.
void run_with_frame(ArchiverSession& session, std::string_view program, std::string_view line) {
    if (line.size() > text_capacity) {
        show_line_too_long(session.screen);
        return;
    }
    run_in_frame(session.screen, session.archiver, program, line, OutcomeOrder::empty_then_error,
                 LevelOneRestore::by_command);
}

// Gives an empty string when no lookup succeeds. A name that holds a dot is looked up as it
// stands. Any other is tried with .EXE and .COM, first through find_own_program and only then in
// the search places, so an own .COM is taken ahead of an .EXE found elsewhere.
std::string find_unpacker(ArchiverSession& session) {
    Dos& dos = session.screen.machine.dos();
    const SearchPlaces places = search_places(session.structures, dos, session.current_path);
    const std::string name = unpacker_name(session.archiver_index);
    if (name.find('.') != std::string::npos) {
        const std::string own = find_own_program(dos, name);
        return own.empty() ? find_file(places, name, "", session.current_path) : own;
    }
    for (const std::string_view extension : {".EXE", ".COM"}) {
        const std::string own = find_own_program(dos, name + std::string(extension));
        if (!own.empty()) return own;
    }
    std::string found = find_file(places, name, ".EXE", session.current_path);
    if (found.empty()) found = find_file(places, name, ".COM", session.current_path);
    return found;
}

// Whether the input ended with Enter; Esc and the cursor-pad keys keep the old value.
bool entered(const Screen& screen) {
    return screen.last_key == key_enter;
}

}  // namespace

void archiver_help(ArchiverSession& session) {
    if (!archiver_usable(session)) return;
    run_with_frame(session, session.settings.archiver_program,
                   session.archiver_index == archiver_lzh ? " h" : "");
}

// Both refusals come before the destination is worked out, so nothing has been started when a
// message appears.
void unpack_archive(ArchiverSession& session) {
    const Settings& settings = session.settings;
    if (settings.archive_name.empty()) {
        show_long_tone_message(session.screen, "No zip file specified!!");
        return;
    }
    const std::string program = find_unpacker(session);
    if (program.empty()) {
        show_long_tone_message(session.screen, "Unarchiver not found!!");
        return;
    }
    const std::string destination =
        unpack_destination(session.screen.machine.dos(), session.settings_state.editor_global,
                           session.archiver.unpack_output);
    run_with_frame(session, program,
                   unpack_line(session.archiver_index, settings.archive_name, destination));
}

// This runs the archiver itself, not the unpacker, so a mask in the program setting is reported
// even when no archive is named. A missing name alone ends the command silently.
void view_archive(ArchiverSession& session) {
    if (!archiver_usable(session)) return;
    const Settings& settings = session.settings;
    if (settings.archive_name.empty()) return;
    const int a = session.archiver_index;
    // The blank after the switch separates it from the name: ZIP with TEST.ZIP gives " -v
    // TEST.ZIP".
    const std::string_view view = a == archiver_zip || a == archiver_pak ? " -v " : " v ";
    run_with_frame(session, settings.archiver_program,
                   std::string(view) + settings.archive_name.str());
}

std::string unpacker_name(int archiver_index) {
    if (archiver_index == archiver_zip || archiver_index == archiver_pak) {
        return std::string(unarchiver_name(archiver_index)) +
               std::string(archive_extension(archiver_index));
    }
    return std::string(unarchiver_name(archiver_index));
}

// In the environment mode GBOUT wins even over a plain stored path. Outside that mode a "%" value
// is returned unexpanded.
std::string unpack_destination(const Dos& dos, std::string_view editor_global,
                               std::string_view unpack_output) {
    if (!in_environment_mode(editor_global)) return std::string(unpack_output);
    if (env_is_set(dos, "GBOUT")) return env_value(dos, "GBOUT");
    if (is_env_reference(unpack_output)) return env_value(dos, unpack_output);
    return std::string(unpack_output);
}

std::string unpack_line(int archiver_index, std::string_view archive_name,
                        std::string_view destination) {
    const std::string names = std::string(archive_name) + " " + std::string(destination);
    switch (archiver_index) {
        case archiver_arc:
            return "x " + names;
        case archiver_zoo:
        case archiver_lzh:
            return "e " + names;
        default:
            return names;
    }
}

std::string ask_archive_name(Screen& screen, int archiver_index, std::string_view archive_name) {
    std::string text(archive_name);
    prompt_input(screen, std::string(archive_extension(archiver_index)) + " file name: " + text,
                 text);
    // last_key must be tested before anything else reads a key, as it is the only sign of how the
    // input ended.
    if (!entered(screen)) return std::string(archive_name);
    const std::string name = upper_case(text);
    if (!name_accepted(screen, name, archive_name_capacity)) return std::string(archive_name);
    return name;
}

std::string ask_output_path(Screen& screen, std::string_view output_path) {
    std::string text = shown_value(output_path, shown_current);
    prompt_input(screen, "Path to output file: Default= " + text, text);
    if (!entered(screen)) return std::string(output_path);
    std::string path = upper_case(text);
    // The backslash is added before the length check so that it counts towards the limit: "c:\out"
    // is checked and kept as "C:\OUT\". A "%" reference is left alone because the backslash would
    // become part of the variable's name, and an empty path because a lone backslash means the
    // root.
    if (!path.empty() && !is_env_reference(path)) path = add_backslash(path);
    if (!name_accepted(screen, path, output_path_capacity)) return std::string(output_path);
    return path;
}

std::string ask_unpack_output(Screen& screen, std::string_view unpack_output) {
    std::string text = shown_value(unpack_output, shown_current);
    prompt_input(screen, "Current Un-arc output:" + text, text);
    if (!entered(screen)) return std::string(unpack_output);
    const std::string path = upper_case(text);
    // The limit is text_capacity, not that of a settings field, and the path is kept as typed
    // apart from its case, with no backslash added.
    if (!name_accepted(screen, path, text_capacity)) return std::string(unpack_output);
    return path;
}

}  // namespace goby
