/*
 * Draws on the machine's 80-column text screen by two routes: cursor and write calls carry text
 * and frames, while bars, blanks and saved screens go straight to video memory. Columns and rows
 * count from 1, and cell_offset turns them into byte positions. init_screen must run before
 * save_screen and restore_screen, which do nothing until it has set buffers_ready; it also finds
 * the video mode by which draw_box and move_bar choose their colours.
 */
#include "screen/screen.h"

#include <algorithm>
#include <cstdlib>

#include "screen/keyboard.h"

namespace goby {

namespace {

constexpr int frame_horizontal = 0, frame_vertical = 1, frame_top_left = 2, frame_top_right = 3,
              frame_bottom_left = 4, frame_bottom_right = 5;
constexpr std::array<std::array<std::uint8_t, 6>, 2> frame_chars = {{
    {0xCD, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC},
    {0xC4, 0xB3, 0xDA, 0xBF, 0xC0, 0xD9},
}};

// A cell takes two bytes, character then attribute: (1,1) is at 0, (80,1) at 158 and (1,2) at 160.
// There is no range check here, so callers test on_screen first.
std::size_t cell_offset(int x, int y) {
    return static_cast<std::size_t>((y - 1) * screen_columns * 2 + (x - 1) * 2);
}

bool on_screen(int x, int y) {
    return x >= 1 && x <= screen_columns && y >= 1 && y <= screen_rows;
}

void write_char_at(Screen& screen, int x, int y, std::uint8_t ch) {
    screen.machine.goto_xy(x, y);
    screen.machine.write(std::string_view(reinterpret_cast<const char*>(&ch), 1));
}

// Stops one column short of left and right, so frame cells keep their colour: 1 and 26 paint
// columns 2 to 25. Characters are left alone.
void paint_row(Screen& screen, int left, int right, int row, std::uint8_t attr) {
    for (int x = left + 1; x <= right - 1; ++x) put_attr(screen, x, row, attr);
}

void clear_rect(Screen& screen, int left, int top, int right, int bottom) {
    Machine& m = screen.machine;
    m.set_window(left, top, right, bottom);
    m.clear_window();
    m.set_window(1, 1, screen_columns, screen_rows);
}

}  // namespace

void init_screen(Screen& screen) {
    screen.save_buffers = {};
    screen.buffers_ready = true;
    detect_video(screen);
}

void detect_video(Screen& screen) { screen.screen_mode = screen.machine.video_mode(); }

std::uint8_t screen_char_at(const Screen& screen, int x, int y) {
    if (!on_screen(x, y)) return 0;
    return screen.machine.video()[cell_offset(x, y)];
}

void put_char(Screen& screen, int x, int y, std::uint8_t ch) {
    if (on_screen(x, y)) screen.machine.video()[cell_offset(x, y)] = ch;
}

void put_attr(Screen& screen, int x, int y, std::uint8_t attr) {
    if (on_screen(x, y)) screen.machine.video()[cell_offset(x, y) + 1] = attr;
}

void blank_cells(Screen& screen, int x, int y, int n) {
    screen.machine.goto_xy(x, y);
    if (!on_screen(x, y)) return;
    // Attributes stay as they are, and the cursor stays at the start of the run, ready for text.
    VideoMemory& video = screen.machine.video();
    // Cells past column 80 continue on the next row, as in video memory.
    for (std::size_t at = cell_offset(x, y), i = 0; i < static_cast<std::size_t>(std::max(n, 0));
         ++i, at += 2) {
        if (at >= video.size()) break;
        video[at] = ' ';
    }
}

void write_text(Screen& screen, std::string_view text) { screen.machine.write(text); }

void write_centered(Screen& screen, int left, int right, int row, std::string_view text) {
    const int length = static_cast<int>(text.size());
    // Centring 10 characters between 1 and 80 gives 39 + 1 - 5 = 35; a text wider than the span
    // starts at left rather than before it.
    const int column = std::max(std::abs(right - left) / 2 + left - length / 2, left);
    screen.machine.goto_xy(column, row);
    write_text(screen, text);
}

void write_at(Screen& screen, int x, int y, std::string_view text) {
    screen.machine.goto_xy(std::max(x, 1), y);
    write_text(screen, text);
}

void park_cursor(Screen& screen) {
    screen.machine.goto_xy(Machine::parked_column, Machine::parked_row);
}

void draw_box(Screen& screen, int left, int top, int right, int bottom, int style,
              std::uint8_t colour, std::uint8_t mono_colour) {
    Machine& m = screen.machine;
    const std::uint8_t saved = m.text_attr();
    const std::uint8_t foreground = screen.screen_mode == video_mode_mono ? mono_colour : colour;
    // Only the low four bits change, so the box takes the background in force: 0x17 with colour 4
    // gives 0x14.
    m.set_text_attr(static_cast<std::uint8_t>((saved & 0xF0) | (foreground & 0x0F)));
    clear_rect(screen, left, top, right, bottom);

    const auto& chars = frame_chars[style == box_single ? 1 : 0];
    for (int x = left; x < right; ++x) {
        write_char_at(screen, x, top, chars[frame_horizontal]);
        write_char_at(screen, x, bottom, chars[frame_horizontal]);
    }
    for (int row = top; row <= bottom; ++row) {
        write_char_at(screen, left, row, chars[frame_vertical]);
        write_char_at(screen, right, row, chars[frame_vertical]);
    }
    // Corners come last because the loops above have put line characters in those cells.
    write_char_at(screen, left, top, chars[frame_top_left]);
    write_char_at(screen, right, top, chars[frame_top_right]);
    write_char_at(screen, left, bottom, chars[frame_bottom_left]);
    write_char_at(screen, right, bottom, chars[frame_bottom_right]);
    m.set_text_attr(saved);
}

// Each level holds one picture: a second save to a level replaces the first, so nested windows
// need levels of their own.
void save_screen(Screen& screen, int level) {
    if (!screen.buffers_ready || level < 1 || level > save_levels) return;
    screen.save_buffers[static_cast<std::size_t>(level - 1)] = screen.machine.video();
}

void restore_screen(Screen& screen, int level) {
    if (!screen.buffers_ready || level < 1 || level > save_levels) return;
    // The cursor is not moved, and the buffer keeps its picture for another restore.
    screen.machine.video() = screen.save_buffers[static_cast<std::size_t>(level - 1)];
}

void clear_bar(Screen& screen, int index, int left, int right, int top) {
    paint_row(screen, left, right, top + index - 1, screen.machine.text_attr());
}

int move_bar(Screen& screen, int key, int current, int left, int right, int top, int count,
             std::uint8_t fg, std::uint8_t bg) {
    const bool mono = screen.screen_mode == video_mode_mono;
    // White 15 on blue 1 gives 0x1F; mono drops both colours for 0x70.
    const auto bar = static_cast<std::uint8_t>(mono ? colour_light_grey * 16
                                                    : (bg & 0x0F) * 16 + (fg & 0x0F));
    // Zero means no bar is drawn yet: the key is ignored and the first row lights up.
    if (current == 0) {
        paint_row(screen, left, right, top, bar);
        return 1;
    }
    int row = std::abs(current);
    paint_row(screen, left, right, top + row - 1, screen.machine.text_attr());
    // At either end the bar stays where it is, without wrapping round.
    if (key == key_down && row < count) ++row;
    if (key == key_up && row > 1) --row;
    paint_row(screen, left, right, top + row - 1, bar);
    return row;
}

void clear_panels(Screen& screen) {
    for (const Rect& p : panel_table) clear_rect(screen, p.left + 1, p.top + 1, p.right - 1, p.bottom - 1);
    park_cursor(screen);
}

}  // namespace goby
