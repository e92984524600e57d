#include "shell/main_loop.h"

#include "screen/keyboard.h"
#include "screen/screen.h"
#include "shell/banner.h"
#include "shell/format_choice.h"
#include "shell/goby.h"
#include "shell/main_screen.h"

namespace goby {

namespace {

void click(Screen& screen) { beep(screen, 1500, 15, 0); }

}  // namespace

void main_loop(Goby& goby) {
    Screen& s = goby.screen;
    do {
        // key_waiting blocks briefly, so the poll costs nothing while idle.
        while (!key_waiting(s)) {
        }
        get_key(s);
        if (s.last_key == key_esc) s.last_key = confirm_exit(goby) ? key_esc : 0;
        if (function_keys.contains(s.last_key)) function_key_command(goby, s.last_key);
        if (alt_function_keys.contains(s.last_key)) alt_key_command(goby, s.last_key);
        if (ctrl_function_keys.contains(s.last_key)) ctrl_key_command(goby, s.last_key);
    } while (s.last_key != key_esc);
    finish(goby, true);
}

bool confirm_exit(Goby& goby) {
    Screen& s = goby.screen;
    save_screen(s, 1);
    draw_box(s, 20, 10, 60, 13, box_double, colour_red, colour_cyan);
    write_centered(s, 20, 60, 11, "Do you wish to exit?");
    write_centered(s, 20, 60, 12, "<Y>es/<N>o");
    park_cursor(s);
    s.last_key = read_key(s);
    restore_screen(s, 1);
    return s.last_key == key_y;
}

void function_key_command(Goby& goby, int key) {
    Screen& s = goby.screen;
    (void)key;
    click(s);
    save_screen(s, 1);
    s.last_key = 0;
    park_cursor(s);
}

void alt_key_command(Goby& goby, int key) {
    click(goby.screen);
    switch (key) {
        case key_alt_f3: {
            const int chosen = choose_archive_format(goby.screen, goby.archiver_index);
            if (chosen != 0) {
                goby.archiver_index = chosen;
                show_archive_line(goby);
            }
            break;
        }
        default: break;
    }
    goby.screen.last_key = 0;
}

void ctrl_key_command(Goby& goby, int key) {
    (void)key;
    click(goby.screen);
    goby.screen.last_key = 0;
}

void finish(Goby& goby, bool clear) {
    Machine& m = goby.machine;
    m.enter_console_mode();
    if (clear) m.clear_window();
    print_banner(goby.screen);
}

}  // namespace goby
