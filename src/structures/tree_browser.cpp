#include "structures/tree_browser.h"

#include <algorithm>

#include "names/paths.h"
#include "screen/keyboard.h"
#include "screen/screen.h"

namespace goby {

namespace {

constexpr int steps_back = 2 * page_directory_lines;
constexpr int box_left = 20, box_top = 2, box_bottom = 18;
constexpr int first_line_row = 3, text_column = 22;
// The box grows with the longest path up to the screen's last column; longer paths
// are shown with their start cut.
constexpr int widest_right_edge = screen_columns - 1;

int step_back(const Structure& structure, int start) {
    if (structure.directory_count() < steps_back) return first_position(structure);
    for (int i = 0; i < steps_back; ++i) start = previous_position(structure, start);
    return start == head_position ? first_position(structure) : start;
}

// The start of the page that PgDn reaches last, so that PgDn from it gives the first.
int last_page_start(const Structure& structure) {
    const int count = structure.directory_count();
    if (count == 0) return head_position;
    return (count - 1) / page_directory_lines * page_directory_lines;
}

struct Browser {
    Screen& screen;
    Structure& structure;
    int right_edge;  // W: the bar's right frame column

    int text_width() const { return right_edge - text_column; }

    void draw_page() {
        Machine& m = screen.machine;
        m.set_window(box_left + 1, first_line_row, right_edge,
                     first_line_row + page_directory_lines - 1);
        m.clear_window();
        m.set_window(1, 1, screen_columns, screen_rows);
        for (int line = 1; line <= page_directory_lines; ++line) {
            const Text<255>& path = structure.page_lines[static_cast<std::size_t>(line)];
            write_at(screen, text_column, first_line_row + line - 1,
                     shown_path(path, static_cast<std::size_t>(text_width())));
        }
    }

    // The bar shows the line chosen; the cursor is kept out of sight.
    int move(int key, int line) {
        const int moved = move_bar(screen, key, line, box_left + 1, right_edge, first_line_row,
                                   page_directory_lines, colour_white, colour_blue);
        park_cursor(screen);
        return moved;
    }

    // Loads a page from start, draws it and puts the bar on line 1.
    int show_page(PageDirection direction, int start) {
        structure.cursor = fill_page(structure, direction, start);
        draw_page();
        return move(0, 0);
    }
};

}  // namespace

int fill_page(Structure& structure, PageDirection direction, int start) {
    if (direction == PageDirection::backward) start = step_back(structure, start);
    structure.page_lines = {};
    int position = start;
    for (int line = 1; line <= page_directory_lines && position != head_position; ++line) {
        structure.page_lines[static_cast<std::size_t>(line)] = path_at(structure, position);
        position = next_position(structure, position);
    }
    return position == head_position ? first_position(structure) : position;
}

std::string browse_structure(Screen& screen, Structure& structure) {
    const int right_edge = std::min(structure.widest_path + 22, widest_right_edge);
    Browser browser{screen, structure, right_edge};
    save_screen(screen, 1);
    draw_box(screen, box_left, box_top, right_edge + 1, box_bottom, box_double, colour_yellow,
             colour_cyan);
    int line = browser.show_page(PageDirection::forward, first_position(structure));
    screen.last_key = 0;
    while (screen.last_key != key_esc && screen.last_key != key_enter) {
        if (!key_waiting(screen)) continue;
        get_key(screen);
        switch (screen.last_key) {
            case key_up:
            case key_down:
                line = browser.move(screen.last_key, line);
                break;
            case key_home:
                line = browser.show_page(PageDirection::forward, first_position(structure));
                break;
            case key_pgdn:
                line = browser.show_page(PageDirection::forward, structure.cursor);
                break;
            case key_pgup:
                line = browser.show_page(PageDirection::backward, structure.cursor);
                break;
            case key_end:
                line = browser.show_page(PageDirection::forward, last_page_start(structure));
                break;
            default:
                break;
        }
    }
    restore_screen(screen, 1);
    if (screen.last_key == key_esc) return {};
    return structure.page_lines[static_cast<std::size_t>(line)].str();
}

}  // namespace goby
