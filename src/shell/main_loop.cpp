#include "shell/main_loop.h"

#include "filelist/file_view.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "shell/banner.h"
#include "shell/format_choice.h"
#include "shell/function_keys.h"
#include "shell/goby.h"
#include "shell/main_screen.h"
#include "shell/settings_command.h"

namespace goby {

namespace {

void click(Screen& screen) {
    beep(screen, 1500, 15, 0);
}

}  // namespace

void main_loop(Goby& goby) {
    Screen& s = goby.screen;
    do {
        // key_waiting blocks briefly, so the poll costs nothing while idle.
        while (!key_waiting(s)) {
        }
        get_key(s);
        if (s.last_key == key_enter) {
            toggle_mark(s, goby.files);
            s.last_key = key_down;
        }
        if (cursor_pad_keys.contains(s.last_key)) list_cursor_key(s, goby.files, s.last_key);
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

namespace {

// F2..F10; gives whether level 1 is restored when the command has ended.
bool function_key_row(Goby& goby, int key) {
    switch (key) {
        case key_f1 + 1:  // F2
            goby.files.sort_order = resort(goby.screen, goby.files);
            return false;
        case key_f1 + 2:  // F3
            return settings_command(goby);
        case key_f1 + 3:  // F4
        case key_f1 + 5:  // F6: these leave their result on the screen
            return false;
        default:
            return true;
    }
}

}  // namespace

void function_key_command(Goby& goby, int key) {
    Screen& s = goby.screen;
    click(s);
    save_screen(s, 1);
    bool restore = true;
    if (key == key_f1) {
        const int chosen = show_function_keys(s);
        restore_screen(s, 1);
        // A chosen Alt or Ctrl command looks after the screen itself.
        if (alt_function_keys.contains(chosen)) {
            alt_key_command(goby, chosen);
            restore = false;
        } else if (ctrl_function_keys.contains(chosen)) {
            ctrl_key_command(goby, chosen);
            restore = false;
        } else if (chosen > key_f1 && chosen <= key_f10) {
            restore = function_key_row(goby, chosen);
        }
    } else {
        restore = function_key_row(goby, key);
    }
    s.last_key = 0;
    if (restore) {
        restore_screen(s, 1);
        // A command that ran a program left the console showing.
        s.machine.enter_full_screen();
    }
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
        default:
            break;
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
