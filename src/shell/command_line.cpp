#include "shell/command_line.h"

#include <string>

#include "archiver/archiver_table.h"
#include "archiver/run_program.h"
#include "archiver_commands/archive_run.h"
#include "names/environment.h"
#include "names/paths.h"
#include "names/search.h"
#include "platform/dos/dos.h"
#include "settings/configuration.h"
#include "settings/settings_screen.h"
#include "shell/archiver_commands.h"
#include "shell/goby.h"
#include "structures/drive_structure.h"

namespace goby {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// ZIP's defaults in the environment mode for a leading digit; otherwise the defaults,
// then the configuration, whose archiver becomes the current one.
bool obtain_configuration(Goby& goby, const std::string& name) {
    const SearchPlaces places =
        search_places(goby.structures, goby.machine.dos(), goby.current_path);
    if (!name.empty() && is_digit(name[0])) {
        goby.archiver_index = archiver_zip;
        reset_settings(goby.settings, goby.archiver_index, places);
        goby.settings_state.editor_global = environment_mode_editor;
        return true;
    }
    reset_settings(goby.settings, goby.archiver_index, places);
    ConfigurationContext context{goby.screen,         goby.settings,
                                 goby.settings_state, goby.lists,
                                 goby.structures,     goby.start_values.start_directory,
                                 goby.current_path};
    if (!load_configuration(context, name, true, goby.archiver_index)) return false;
    goby.archiver_index = goby.settings.archiver_index;
    return true;
}

// A refusal on the console: the run ends with status 1.
CommandLineResult refused(Goby& goby, const std::string& text) {
    write_line(goby.screen, text);
    return {true, status_refused};
}

// Why parameter 3 cannot be the archive name, as the menus would say it: a blank would
// split the archiver's line, and a cut name would name another archive. Empty when it can.
std::string archive_name_refusal(const Settings& settings, const std::string& name) {
    if (name.find(' ') != std::string::npos) return "Blank in name: " + name;
    if (name.size() > settings.archive_name.capacity()) return "Name too long: " + name;
    return {};
}

int exit_status_of(const RunOutcome& outcome) {
    switch (outcome.start_error) {
        case dos_ok:
            return outcome.exit_status;
        case dos_file_not_found:
        case dos_path_not_found:
            return status_not_found;
        default:
            return status_cannot_start;
    }
}

// The archiver on the mark list file: a list that is not found runs nothing, since a
// line ending in a lone "@" can make an archiver take every file of its directory.
CommandLineResult run_on_mark_list(Goby& goby, const std::string& list_name) {
    const SearchPlaces places =
        search_places(goby.structures, goby.machine.dos(), goby.current_path);
    const std::string found = find_file(places, list_name, ".MRK", goby.current_path);
    if (found.empty()) {
        const bool has_dot = list_name.find('.') != std::string::npos;
        return refused(goby, "Cannot find " + upper_case(has_dot ? list_name : list_name + ".MRK"));
    }
    ArchiverSession session = archiver_session(goby);
    const std::optional<RunOutcome> outcome = run_from_command_line(session, found);
    if (!outcome) return {true, status_refused};
    return {true, exit_status_of(*outcome)};
}

}  // namespace

CommandLineResult command_line_run(Goby& goby) {
    Screen& screen = goby.screen;
    const std::string config = goby.shell.cli_args[0].str();
    const std::string second = goby.shell.cli_args[1].str();
    if (!obtain_configuration(goby, config)) {
        write_line(screen, "Cannot open " + config + " configuration file.");
        // The menus that would follow need someone at a terminal.
        if (!goby.machine.has_terminal()) return {true, status_refused};
        press_any_key(screen, goby.archiver, true);
        return {};
    }
    if (goby.shell.param_count >= 3) {
        const std::string name = goby.shell.cli_args[2].str();
        const std::string refusal = archive_name_refusal(goby.settings, name);
        if (!refusal.empty()) return refused(goby, refusal);
        goby.settings.archive_name = name;
    }
    if (second.find('-') != std::string::npos) {
        if (second.find('D') != std::string::npos) goby.structures.structures_on = false;
        return {};
    }
    if (second == "?") {
        list_settings(screen, goby.archiver, goby.settings, goby.archiver_index);
        return {true, 0};
    }
    return run_on_mark_list(goby, second);
}

}  // namespace goby
