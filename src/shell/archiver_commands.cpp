/*
 * Joins the shell's archive commands to the archiver code. A session is put together from parts of
 * Goby, a command works on it or on the settings, and the screen comes back before the archive
 * line is redrawn.
 */
#include "shell/archiver_commands.h"

#include "archiver/run_program.h"
#include "archiver_commands/archive_run.h"
#include "archiver_commands/unpack.h"
#include "screen/screen.h"
#include "shell/goby.h"
#include "shell/main_screen.h"

namespace goby {

ArchiverSession archiver_session(Goby& goby) {
    // The values are matched by position, so their order must follow ArchiverSession's own.
    return {goby.screen, goby.archiver, goby.archiver_index, goby.settings,    goby.settings_state,
            goby.lists,  goby.files,    goby.structures,     goby.current_path};
}

void run_archive_command(Goby& goby) {
    ArchiverSession session = archiver_session(goby);
    archive_command(session);
    restore_after_run(goby.screen);
    show_archive_line(goby);
}

void archive_name_command(Goby& goby) {
    goby.settings.archive_name =
        ask_archive_name(goby.screen, goby.archiver_index, goby.settings.archive_name);
    restore_screen(goby.screen, 1);
    show_archive_line(goby);
}

}  // namespace goby
