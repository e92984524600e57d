/*
 * Shows the function key help as three pages of ten lines and turns the chosen line into a key
 * code. The page and the bar's row together name the key, so Enter on a line gives the same code
 * as pressing that key. draw_help_page changes the page number held by show_function_keys, which
 * moves the bar and decides when the window ends.
 */
#include "shell/function_keys.h"

#include <array>
#include <string_view>

#include "screen/keyboard.h"
#include "screen/screen.h"

namespace goby {

namespace {

constexpr int lines_per_page = 10;
constexpr int pages = 3;

// The order is part of the logic: line n of a page stands for the key code page_code_base + n, so
// a line that is moved would start another command.
constexpr std::array<std::array<std::string_view, lines_per_page>, pages> help_lines = {{
    {"<F1>  This help screen", "<F2>  Resort directory", "<F3>  Archive settings menu",
     "<F4>  Change directory", "<F5>  Save mark list", "<F6>  Load mark list",
     "<F7>  View mark list", "<F8>  Insert wildcards", "<F9>  Execute Archiver",
     "<F10> Archive file name"},
    {"<ALT><F1>  File info", "<ALT><F2>  Archive Directories", "<ALT><F3>  File format",
     "<ALT><F4>  Toggle directory structure", "<ALT><F5>  Mark batch",
     "<ALT><F6>  Unmark batch", "<ALT><F7>  Edit mark list", "<ALT><F8>  Editor name",
     "<ALT><F9>  Zip output path", "<ALT><F10> Obtain Archive name"},
    {"<CTRL><F1>  Archive help line", "<CTRL><F2>  Unpack", "<CTRL><F3>  Output for Unpack",
     "<CTRL><F4>  New dir structure", "<CTRL><F5>  Del dir structure",
     "<CTRL><F6>  Change dir structure", "<CTRL><F7>  Load exclude list",
     "<CTRL><F8>  Exclude list", "<CTRL><F9>  Save exclude list", "<CTRL><F10> View archive"},
}};

// The key code of line 1 of each page, less one.
constexpr std::array<int, pages> page_code_base = {key_f1 - 1, key_alt_f1 - 1, key_ctrl_f1 - 1};

constexpr int window_left = 20, window_top = 5, window_right = 60, window_bottom = 20;
constexpr int first_line_row = 9;

bool ends_window(int key) {
    return key == key_enter || key == key_esc || function_keys.contains(key) ||
           alt_function_keys.contains(key);
}

}  // namespace

void draw_help_page(Screen& s, int key, int& page) {
    if (key == key_pgup && page > 1) --page;
    if (key == key_pgdn && page < pages) ++page;
    Machine& m = s.machine;
    // Only the inside of the box from row 9 down is cleared, so the frame and title stay. The full
    // window must be set again before the lines are written.
    m.set_window(window_left + 1, first_line_row, window_right - 1, window_bottom - 1);
    m.clear_window();
    m.set_window(1, 1, screen_columns, screen_rows);
    for (int line = 1; line <= lines_per_page; ++line) {
        write_at(s, window_left + 3, first_line_row + line - 1,
                 help_lines[static_cast<std::size_t>(page - 1)][static_cast<std::size_t>(line - 1)]);
    }
    park_cursor(s);
}

int show_function_keys(Screen& s) {
    int page = 1;
    draw_box(s, window_left, window_top, window_right, window_bottom, box_double, colour_blue,
             colour_cyan);
    write_centered(s, 1, 80, window_top + 1, "Function keys:  ");
    // With page at 1, PgUp turns nothing, so this only draws the first page.
    draw_help_page(s, key_pgup, page);
    s.last_key = 0;
    int row = move_bar(s, 0, 0, window_left + 1, window_right - 1, first_line_row,
                       lines_per_page, colour_white, colour_blue);
    do {
        while (!key_waiting(s)) {
        }
        get_key(s);
        // Tested before the cursor pad keys, so that these two turn the page. The bar's old row is
        // not carried over to the new page.
        if (s.last_key == key_pgup || s.last_key == key_pgdn) {
            draw_help_page(s, s.last_key, page);
            row = move_bar(s, s.last_key, 0, window_left + 1, window_right - 1, first_line_row,
                           lines_per_page, colour_white, colour_blue);
        } else if (cursor_pad_keys.contains(s.last_key)) {
            row = move_bar(s, s.last_key, row, window_left + 1, window_right - 1, first_line_row,
                           lines_per_page, colour_white, colour_blue);
        }
    } while (!ends_window(s.last_key));

    // Row 3 on page 1 gives key_f1 - 1 + 3, which is key_f1 + 2, the code of F3.
    if (s.last_key == key_enter) return row + page_code_base[static_cast<std::size_t>(page - 1)];
    if (s.last_key == key_esc) return 0;
    return s.last_key;
}

}  // namespace goby
