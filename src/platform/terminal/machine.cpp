#include "platform/terminal/machine.h"

#include <algorithm>
#include <cstring>

namespace goby {

namespace {

std::size_t cell_offset(int x, int y) {
    return static_cast<std::size_t>((y - 1) * screen_columns * 2 + (x - 1) * 2);
}

}  // namespace

void Machine::set_text_mode() {
    set_window(1, 1, screen_columns, screen_rows);
    enter_full_screen();
    std::fill(video_.begin(), video_.end(), std::uint8_t{0});
    for (std::size_t i = 0; i < screen_columns * screen_rows * 2; i += 2) {
        video_[i] = ' ';
        video_[i + 1] = 7;
    }
    cursor_x_ = 1;
    cursor_y_ = 1;
}

void Machine::goto_xy(int x, int y) {
    const int column = window_left_ + x - 1;
    const int row = window_top_ + y - 1;
    if (x < 1 || y < 1 || column > window_right_ || row > window_bottom_) return;
    cursor_x_ = column;
    cursor_y_ = row;
}

void Machine::set_window(int left, int top, int right, int bottom) {
    if (left < 1 || top < 1 || right > screen_columns || bottom > screen_rows || left > right ||
        top > bottom) {
        return;
    }
    window_left_ = left;
    window_top_ = top;
    window_right_ = right;
    window_bottom_ = bottom;
    cursor_x_ = left;
    cursor_y_ = top;
}

void Machine::write(std::string_view text) {
    if (console_mode_) {
        console_write(text);
        return;
    }
    for (const char c : text) {
        const auto ch = static_cast<std::uint8_t>(c);
        switch (ch) {
            case '\r':
                cursor_x_ = window_left_;
                break;
            case '\n':
                line_feed();
                break;
            case '\b':
                if (cursor_x_ > window_left_) --cursor_x_;
                break;
            default:
                put_glyph(ch);
                break;
        }
    }
}

void Machine::put_glyph(std::uint8_t ch) {
    const std::size_t at = cell_offset(cursor_x_, cursor_y_);
    video_[at] = ch;
    video_[at + 1] = text_attr_;
    if (++cursor_x_ > window_right_) {
        cursor_x_ = window_left_;
        line_feed();
    }
}

void Machine::line_feed() {
    if (cursor_y_ < window_bottom_) {
        ++cursor_y_;
    } else {
        scroll_window_up();
    }
}

void Machine::scroll_window_up() {
    const auto width = static_cast<std::size_t>(window_right_ - window_left_ + 1) * 2;
    for (int row = window_top_; row < window_bottom_; ++row) {
        std::memmove(&video_[cell_offset(window_left_, row)],
                     &video_[cell_offset(window_left_, row + 1)], width);
    }
    for (int x = window_left_; x <= window_right_; ++x) {
        const std::size_t at = cell_offset(x, window_bottom_);
        video_[at] = ' ';
        video_[at + 1] = text_attr_;
    }
}

void Machine::clear_window() {
    if (console_mode_) {
        console_clear();
        return;
    }
    for (int row = window_top_; row <= window_bottom_; ++row) {
        for (int x = window_left_; x <= window_right_; ++x) {
            const std::size_t at = cell_offset(x, row);
            video_[at] = ' ';
            video_[at + 1] = text_attr_;
        }
    }
    cursor_x_ = window_left_;
    cursor_y_ = window_top_;
}

void Machine::enter_console_mode() {
    if (console_mode_) return;
    console_mode_ = true;
    show_console();
}

void Machine::enter_full_screen() {
    if (!console_mode_) return;
    console_mode_ = false;
    show_full_screen();
}

}  // namespace goby
