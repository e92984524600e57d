/*
 * Opens the settings menu on the session's state, then brings the main screen back and runs the
 * archiver if the menu asked for it. The caller must have saved level 1.
 */
#include "shell/settings_command.h"

#include "screen/screen.h"
#include "settings/settings_menu.h"
#include "shell/archiver_commands.h"
#include "shell/goby.h"
#include "shell/main_screen.h"
#include "structures/drive_structure.h"

namespace goby {

void settings_command(Goby& goby) {
    SettingsMenuContext menu{
        {goby.screen, goby.settings, goby.settings_state, goby.lists, goby.structures,
         goby.start_values.start_directory, goby.current_path},
        goby.archiver_index,
        search_places(goby.structures, goby.machine.dos(), goby.current_path)};
    const bool run_asked = run_settings_menu(menu);
    // The menu may have changed the archive name and the archiver.
    restore_screen(goby.screen, 1);
    show_archive_line(goby);
    // Comes last, so the run starts from the restored main screen.
    if (run_asked) run_archive_command(goby);
}

}  // namespace goby
