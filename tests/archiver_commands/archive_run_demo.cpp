// GOBY's main screen and main loop over the real terminal with a given archiver, for
// the end-to-end test of F9: archive_run_demo PROGRAM MARK starts like goby but takes
// PROGRAM as the archiver and MARK (a full DOS name, from another directory) as an
// earlier mark, since the settings come from no configuration here.
#include <cstdio>
#include <exception>

#include "filelist/file_list.h"
#include "filelist/file_view.h"
#include "names/paths.h"
#include "platform/dos/dos.h"
#include "platform/terminal/terminal_machine.h"
#include "screen/dialog.h"
#include "screen/screen.h"
#include "shell/goby.h"
#include "shell/main_loop.h"
#include "shell/main_screen.h"

namespace {

int run_demo(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: archive_run_demo PROGRAM MARK\n");
        return 2;
    }
    goby::Dos dos = goby::Dos::from_host(argc, argv);
    goby::TerminalMachine machine(dos);
    goby::Goby session(machine);
    goby::Screen& s = session.screen;
    session.settings.archiver_program = argv[1];
    session.settings.option_on[12] = true;  // "Update files", ZIP's default
    const goby::SplitPath mark = goby::split_path(argv[2]);
    goby::add_mark(session.files.marks, mark.file, mark.directory);

    goby::init_screen(s);
    machine.set_text_mode();
    machine.set_text_attr(goby::attr_normal);
    session.current_path = goby::add_backslash(dos.current_directory(0));
    goby::draw_main_screen(session);
    goby::init_file_list(session.files);
    if (goby::read_directory(session.files, s, session.current_path)) {
        goby::show_first_page(s, session.files);
    }
    goby::show_status(s, "Arrows-highlight  <Return>-mark  <F9> Execute ");
    session.files.bar_row =
        goby::move_bar(s, 0, 0, goby::panel_table[0].left, goby::panel_table[0].right, 8, 17,
                       goby::colour_yellow, goby::colour_blue);
    s.last_key = 0;
    goby::main_loop(session);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run_demo(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "archive_run_demo: %s\n", e.what());
        return 1;
    }
}
