#include "shell/start_up.h"

#include <string>
#include <vector>

#include "archiver/run_program.h"
#include "filelist/file_list.h"
#include "filelist/file_view.h"
#include "lists/exclude_list.h"
#include "names/paths.h"
#include "names/start_values.h"
#include "platform/dos/dos.h"
#include "screen/dialog.h"
#include "screen/screen.h"
#include "settings/configuration.h"
#include "shell/command_line.h"
#include "shell/documentation.h"
#include "shell/goby.h"
#include "shell/main_loop.h"
#include "shell/main_screen.h"
#include "structures/drive_structure.h"

namespace goby {

namespace {

void read_first_directory(Goby& goby) {
    Screen& s = goby.screen;
    Machine& m = goby.machine;
    show_status(s, "Reading and sorting directory");
    init_file_list(goby.files);
    if (read_directory(goby.files, s, goby.current_path)) {
        show_first_page(s, goby.files);
        return;
    }
    m.tone_on(300);
    open_message_box(s);
    write_text(s, "No files found with matching specs...");
    park_cursor(s);
    m.tone_off();
    m.delay(1500);
    restore_screen(s, 2);
}

// The defaults of the current archiver, and the configuration that a single
// parameter names; a configuration loaded brings its archiver with it.
void obtain_settings(Goby& goby) {
    Screen& s = goby.screen;
    reset_settings(goby.settings, goby.archiver_index,
                   search_places(goby.structures, goby.machine.dos(), goby.current_path));
    if (goby.shell.param_count != 1 || goby.shell.cli_args[0] == "?") return;
    ConfigurationContext context{s,
                                 goby.settings,
                                 goby.settings_state,
                                 goby.lists,
                                 goby.structures,
                                 goby.start_values.start_directory,
                                 goby.current_path};
    if (load_configuration(context, goby.shell.cli_args[0], true, goby.archiver_index)) {
        goby.archiver_index = goby.settings.archiver_index;
    }
}

}  // namespace

void read_parameters(Goby& goby) {
    const std::vector<std::string>& params = goby.machine.dos().params();
    goby.shell.param_count = static_cast<int>(params.size());
    for (std::size_t i = 0; i < params.size() && i < goby.shell.cli_args.size(); ++i) {
        goby.shell.cli_args[i] = upper_case(params[i]);
    }
}

int start_up(Goby& goby) {
    Machine& m = goby.machine;
    Screen& s = goby.screen;
    // Without it C: stands for nothing; going on would list and scan some other tree.
    if (m.dos().start_directory() != StartDirectory::found) {
        m.write(m.dos().start_directory() == StartDirectory::gone
                    ? "The directory GOBY was started in no longer exists."
                    : "The directory GOBY was started in cannot be reached.");
        m.write_line_end();
        return 1;
    }
    goby.shell.comspec = m.dos().env("COMSPEC").value_or("");
    goby.start_values = read_start_values(m.dos());
    m.tone_off();
    clear_console(m);
    goby.shell.cli_args = {};
    s.last_key = 0;
    init_screen(s);
    goby.lists.mark_list_name = "";

    goby.current_path = add_backslash(m.dos().current_directory(0));
    goby.files.marks.mark_count = 0;
    goby.files.marked_bytes = 0;
    goby.files.wildcards = {};
    goby.lists.exclude_list = {};
    read_parameters(goby);
    goby.lists.exclude_file_name =
        load_exclude_list(s, goby.lists.exclude_list, goby.current_path, true, "");
    if (goby.shell.param_count > 1) {
        const CommandLineResult outcome = command_line_run(goby);
        if (outcome.done) {
            finish(goby, false);
            return outcome.exit_status;
        }
    } else {
        obtain_settings(goby);
        if (goby.shell.param_count == 1 && goby.shell.cli_args[0] == "?" &&
            !show_documentation(goby)) {
            finish(goby, false);
            return 0;
        }
    }

    m.set_text_mode();
    m.set_text_attr(attr_normal);
    draw_main_screen(goby);
    read_first_directory(goby);
    scan_start_drive(s, goby.structures);

    show_status(s, "Arrows-highlight  <Return>-mark  <F9> Execute ");
    goby.files.bar_row = move_bar(s, 0, 0, panel_table[0].left, panel_table[0].right, 8, 17,
                                  colour_yellow, colour_blue);
    s.last_key = 0;
    main_loop(goby);
    return 0;
}

}  // namespace goby
