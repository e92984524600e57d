// A screen like the main screen over the real terminal, for the end-to-end test of
// the frame of a run: digit key k runs the k-th program and parameter line given on
// the command line (run_frame_demo PROGRAM LINE [PROGRAM LINE ...]); Esc ends.
#include <cstdio>
#include <exception>
#include <string_view>

#include "archiver/run_program.h"
#include "platform/dos/dos.h"
#include "platform/terminal/terminal_machine.h"
#include "screen/keyboard.h"
#include "screen/screen.h"

namespace {

void draw_screen(goby::Screen& s) {
    using namespace goby;
    draw_box(s, 1, 1, 80, 6, box_double, colour_red, colour_cyan);
    write_centered(s, 1, 25, 2, "<F1>  Help Menu");
    write_centered(s, 1, 80, 5, "Make/Update ZIP file: None ");
    for (const Rect& panel : panel_table) {
        draw_box(s, panel.left, panel.top, panel.right, panel.bottom, box_single, colour_light_blue,
                 colour_cyan);
    }
    write_at(s, 2, 8, "FIRST.TXT");
    write_at(s, 2, 9, "SECOND.TXT");
    move_bar(s, 0, 0, panel_table[0].left, panel_table[0].right, 8, 17, colour_yellow, colour_blue);
    park_cursor(s);
}

int run_demo(int argc, char** argv) {
    goby::Dos dos = goby::Dos::from_host(argc, argv);
    goby::TerminalMachine machine(dos);
    goby::Screen screen(machine);
    goby::ArchiverState state;
    goby::init_screen(screen);
    machine.set_text_mode();
    draw_screen(screen);
    const int runs = (argc - 1) / 2;
    for (;;) {
        goby::get_key(screen);
        if (screen.last_key == goby::key_esc) break;
        const int k = screen.last_char - '0';
        if (k < 1 || k > runs) continue;
        goby::run_in_frame(screen, state, argv[2 * k - 1], argv[2 * k],
                           goby::OutcomeOrder::error_then_empty, goby::LevelOneRestore::by_command);
    }
    machine.enter_console_mode();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run_demo(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "run_frame_demo: %s\n", e.what());
        return 1;
    }
}
