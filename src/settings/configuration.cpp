#include "settings/configuration.h"

#include <string>

#include "archiver/archiver_table.h"
#include "archiver/run_program.h"
#include "lists/exclude_list.h"
#include "lists/list_file.h"
#include "names/paths.h"
#include "platform/dos/dos.h"
#include "screen/dialog.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "settings/settings_codec.h"
#include "structures/drive_structure.h"

namespace goby {

namespace {

constexpr int pak_default_option = 10;
constexpr int default_option = 13;

void set_option(Settings& settings, int number, bool on) {
    settings.option_on[static_cast<std::size_t>(number - 1)] = on;
}

// A name that means: no configuration file.
bool names_no_configuration(std::string_view name) {
    return name == "n" || name == "N" || (!name.empty() && name[0] >= '0' && name[0] <= '9');
}

std::string configuration_path(ConfigurationContext& context, const std::string& name) {
    if (has_path(name)) return name;
    Dos& dos = context.screen.machine.dos();
    if (active_slot_in_use(context.structures)) {
        std::string found = search_structure(context.structures, dos, name, search_attribute);
        if (!found.empty()) return found;
    }
    // The structure walk never gives its root, which is where F8 saves a bare name.
    return search_file(dos, name, context.start_directory, search_attribute);
}

void report_default(Screen& screen, std::string_view line) {
    write_line(screen, line);
    write_line(screen, "Using default");
    beep(screen, 250, 35, 1000);
}

bool read_record(Dos& dos, std::string_view path, SettingsBytes& bytes) {
    DosFile file;
    if (!dos.open(path, file).ok()) return false;
    const bool read = dos.read_record(file, bytes).ok();
    dos.close(file);
    return read;
}

bool write_record(Dos& dos, std::string_view path, const SettingsBytes& bytes) {
    DosFile file;
    DosResult result = dos.create(path, file, true);
    if (result.ok()) result = dos.write_record(file, bytes);
    if (file.is_open()) {
        const DosResult closed = dos.close(file);
        if (result.ok()) result = closed;
    }
    return result.ok();
}

}  // namespace

void reset_settings(Settings& settings, int archiver_index, const SearchPlaces& places) {
    const std::uint16_t saved_index = settings.archiver_index;
    settings = Settings{};
    settings.archiver_index = saved_index;
    const std::string_view mask = program_mask(archiver_index);
    std::string found = find_own_program(places.dos, mask);
    if (found.empty()) found = find_program(places, mask, "");
    // A full name cut to the field would name another program.
    if (!found.empty() && found.size() <= settings.archiver_program.capacity()) {
        settings.archiver_program = found;
    } else {
        settings.archiver_program = "C:\\UTILS\\" + std::string(mask);
    }
    if (archiver_index == archiver_pak) {
        set_option(settings, pak_default_option, true);
    } else {
        set_option(settings, default_option, true);
    }
}

void reset_for_archiver(Settings& settings, int archiver_index, const SearchPlaces& places) {
    const Settings kept = settings;
    reset_settings(settings, archiver_index, places);
    settings.editor_name = kept.editor_name;
    settings.temp_path = kept.temp_path;
    settings.output_path = kept.output_path;
    settings.archiver_index = static_cast<std::uint16_t>(archiver_index);
}

bool load_configuration(ConfigurationContext& context, std::string_view name, bool verbose,
                        int current_archiver_index) {
    Screen& screen = context.screen;
    context.settings_state.config_file_name = "";
    if (names_no_configuration(name)) return true;
    std::string sought(name);
    if (sought.find('.') == std::string::npos) sought += ".cfg";
    const std::string path = configuration_path(context, sought);
    if (path.empty()) {
        if (verbose) report_default(screen, "Cannot find " + sought);
        return false;
    }
    if (verbose) {
        write_line(screen, "Reading " + path);
        write_line(screen, "");
    }
    SettingsBytes bytes{};
    if (!read_record(screen.machine.dos(), path, bytes)) {
        if (verbose) report_default(screen, "Error reading " + path);
        return false;
    }
    context.settings = decode_settings(bytes, current_archiver_index);
    context.settings_state.config_file_name = path;
    context.settings_state.editor_global = context.settings.editor_name;
    ListsState& lists = context.lists;
    lists.exclude_file_name =
        load_exclude_list(screen, lists.exclude_list, context.current_path, true, "");
    return true;
}

bool save_configuration(ConfigurationContext& context, int archiver_index) {
    Screen& screen = context.screen;
    SettingsState& state = context.settings_state;
    const std::string current = upper_case(state.config_file_name);
    const std::string offered = current.empty() ? std::string(default_configuration_name) : current;
    std::string answer = current;
    prompt_input(screen, "Config. file: Default=" + offered, answer);
    // A cursor-pad key cancels as Esc does: it put the old name back, over which the
    // settings must not go.
    if (screen.last_key != key_enter) return false;
    std::string file_name = upper_case(answer.empty() ? offered : answer);
    if (file_name.find('.') == std::string::npos) file_name += ".CFG";
    if (!name_accepted(screen, file_name, text_capacity)) return false;

    context.settings.archiver_index = static_cast<std::uint16_t>(archiver_index);
    Settings written = context.settings;
    written.password = "";
    if (!write_record(screen.machine.dos(), file_name, encode_settings(written))) {
        show_creation_error(screen, file_name);
        return false;
    }
    state.config_file_name = file_name;
    return true;
}

}  // namespace goby
