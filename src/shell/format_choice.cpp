/*
 * Asks for an archive format in a small box over the current screen. The picture is saved at level
 * 1, the bar or a digit picks a row, and the picture is restored before the choice is returned.
 * Row numbers are the archiver indexes themselves, so no table translates between them.
 */
#include "shell/format_choice.h"

#include <string>

#include "archiver/archiver_table.h"
#include "screen/keyboard.h"
#include "screen/screen.h"

namespace goby {

namespace {

constexpr int menu_left = 30, menu_top = 8, menu_right = 50, menu_bottom = 17;
constexpr int first_row = menu_top + 3;

void draw_menu(Screen& s) {
    draw_box(s, menu_left, menu_top, menu_right, menu_bottom, box_double, colour_blue,
             colour_cyan);
    write_centered(s, menu_left, menu_right, menu_top + 1, "Archive format:");
    for (int i = 1; i <= archiver_count; ++i) {
        write_at(s, menu_left + 6, first_row + i - 1,
                 std::to_string(i) + "   " + std::string(archive_extension(i)));
    }
    park_cursor(s);
}

}  // namespace

int choose_archive_format(Screen& s, int archiver_index) {
    save_screen(s, 1);
    draw_menu(s);
    // An index outside 1..archiver_count puts the bar on row 1.
    const int start = archiver_index >= 1 && archiver_index <= archiver_count ? archiver_index : 1;
    int row = move_bar(s, 0, -start, menu_left, menu_right, first_row, archiver_count,
                       colour_white, colour_blue);
    int chosen = 0;
    for (;;) {
        get_key(s);
        if (s.last_key == key_esc) break;
        if (s.last_key == key_enter) {
            chosen = row;
            break;
        }
        // A digit chooses at once, without Enter: with five formats '1' to '5' pass, and '3' - '0'
        // gives 3.
        if (s.last_char >= '1' && s.last_char < '1' + archiver_count) {
            chosen = s.last_char - '0';
            break;
        }
        if (cursor_pad_keys.contains(s.last_key)) {
            row = move_bar(s, s.last_key, row, menu_left, menu_right, first_row, archiver_count,
                           colour_white, colour_blue);
        }
    }
    restore_screen(s, 1);
    park_cursor(s);
    // Cleared so that the caller does not act on the Enter or Esc that closed the menu.
    s.last_key = 0;
    return chosen;
}

}  // namespace goby
