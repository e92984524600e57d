/*
 * Holds the state that the drawing, dialog and keyboard code share, passed around as one Screen,
 * with the colours and panel positions to draw by. A Screen is built on a machine and then readied
 * by init_screen. After that, dialogs save a level, draw over it and restore it, while key reads
 * leave their results in last_key and last_char.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/terminal/machine.h"

namespace goby {

// PC palette numbers.
inline constexpr std::uint8_t colour_black = 0;
inline constexpr std::uint8_t colour_blue = 1;
inline constexpr std::uint8_t colour_cyan = 3;
inline constexpr std::uint8_t colour_red = 4;
inline constexpr std::uint8_t colour_light_grey = 7;
inline constexpr std::uint8_t colour_light_blue = 9;
inline constexpr std::uint8_t colour_yellow = 14;
inline constexpr std::uint8_t colour_white = 15;
inline constexpr std::uint8_t attr_normal = 7;
inline constexpr std::uint8_t attr_blink = 0x80;

inline constexpr int box_double = 0;
inline constexpr int box_single = 1;

// Levels are numbered from 1 to this; save and restore ignore others.
inline constexpr int save_levels = 5;

// The state of the screen and keyboard: the machine they run on, the video mode
// found at start, the save buffers, and the last key read.
struct Screen {
    explicit Screen(Machine& m) : machine(m) {}

    // Not owned: the machine has to outlive the Screen.
    Machine& machine;
    int screen_mode = video_mode_colour;
    std::array<VideoMemory, save_levels> save_buffers{};
    bool buffers_ready = false;
    // Set by get_key and the line editor; read_key by itself changes last_char alone.
    int last_key = 0;
    std::uint8_t last_char = 0;
};

// Both corners belong to the rectangle, counted from 1: the first panel is 26 columns by 19 rows.
struct Rect {
    int left, top, right, bottom;
};

// The three file panels, frames included.
inline constexpr std::array<Rect, 3> panel_table = {Rect{1, 7, 26, 25}, Rect{27, 7, 52, 25},
                                                    Rect{53, 7, 79, 25}};

void init_screen(Screen& screen);
void detect_video(Screen& screen);
std::uint8_t screen_char_at(const Screen& screen, int x, int y);
void put_char(Screen& screen, int x, int y, std::uint8_t ch);
void put_attr(Screen& screen, int x, int y, std::uint8_t attr);
void blank_cells(Screen& screen, int x, int y, int n);
void write_text(Screen& screen, std::string_view text);
void write_centered(Screen& screen, int left, int right, int row, std::string_view text);
void write_at(Screen& screen, int x, int y, std::string_view text);
void park_cursor(Screen& screen);
void draw_box(Screen& screen, int left, int top, int right, int bottom, int style,
              std::uint8_t colour, std::uint8_t mono_colour);
void save_screen(Screen& screen, int level);
void restore_screen(Screen& screen, int level);
void clear_bar(Screen& screen, int index, int left, int right, int top);
// Takes the bar's row counted from 1, or 0 for none yet, and gives the new row, to be passed as
// current next time.
int move_bar(Screen& screen, int key, int current, int left, int right, int top, int count,
             std::uint8_t fg, std::uint8_t bg);
void clear_panels(Screen& screen);

}  // namespace goby
