/*
 * Interprets a stream of terminal output bytes and keeps the resulting picture as a grid of cells
 * that can be searched as text. Bytes enter through take and pass one at a time through a state
 * machine, which either puts a glyph at the cursor or collects an escape sequence and carries it
 * out at its final byte. The parser state, cursor and grid live in the object between calls, so a
 * sequence or a UTF-8 character may be split across two calls. Reading through text or contains
 * changes nothing.
 */
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace goby::bench {

// Just enough of a terminal to read back what curses drew: the text of 80 x 25 cells
// under cursor addressing, erasing and repeating. Colours are passed over.
class TerminalScreen {
  public:
    static constexpr int columns = 80, rows = 25;

    TerminalScreen() { clear(); }

    void take(std::string_view bytes) {
        for (const char c : bytes) take_byte(static_cast<unsigned char>(c));
    }

    // The text of row y (1-based), cells x..x+n-1, each cell's first byte or its UTF-8.
    std::string text(int y, int x, int n) const {
        std::string out;
        for (int k = 0; k < n; ++k) out += cell(x + k, y);
        return out;
    }
    // Rows are searched one by one, so text that wraps from one row to the next is not found.
    bool contains(std::string_view needle) const {
        for (int y = 1; y <= rows; ++y) {
            if (text(y, 1, columns).find(needle) != std::string::npos) return true;
        }
        return false;
    }

  private:
    // What the next byte means. The string states swallow operating system commands and similar
    // strings up to their terminator, and charset swallows the single byte naming a character set.
    enum class State { text, escape, csi, string, string_escape, charset, utf8 };

    const std::string& cell(int x, int y) const {
        return cells_[static_cast<std::size_t>((y - 1) * columns + (x - 1))];
    }
    std::string& cell(int x, int y) {
        return cells_[static_cast<std::size_t>((y - 1) * columns + (x - 1))];
    }
    void clear() {
        for (std::string& c : cells_) c = " ";
    }
    void erase_line_from(int x) {
        for (int k = x; k <= columns; ++k) cell(k, y_) = " ";
    }
    // After column 80 the cursor rests at 81, and the wrap waits for the next glyph, so filling a
    // row does not move to the next one by itself. On row 25 the wrap returns to column 1 of the
    // same row, as the grid does not scroll.
    void put(const std::string& glyph) {
        if (x_ > columns) {
            x_ = 1;
            if (y_ < rows) ++y_;
        }
        cell(x_, y_) = glyph;
        last_ = glyph;
        ++x_;
    }
    // A parameter that is absent or zero takes the fallback: "ESC[;5H" leaves 0 and 5 in args_,
    // which gives row 1, column 5.
    int arg(std::size_t i, int fallback) const {
        if (i >= args_.size() || args_[i] == 0) return fallback;
        return args_[i];
    }
    static int clamp(int v, int low, int high) { return v < low ? low : (v > high ? high : v); }

    void take_byte(unsigned char c) {
        switch (state_) {
            case State::text:
                return take_text(c);
            case State::utf8:
                glyph_ += static_cast<char>(c);
                // The glyph is put only when its last byte has arrived, so a multi-byte character
                // takes a single cell.
                if (--utf8_left_ == 0) {
                    put(glyph_);
                    state_ = State::text;
                }
                return;
            case State::escape:
                return take_escape(c);
            case State::csi:
                return take_csi(c);
            case State::string:
                // A string ends at BEL or at ESC followed by a backslash; any other byte is
                // dropped.
                if (c == 0x07) state_ = State::text;
                if (c == 0x1b) state_ = State::string_escape;
                return;
            case State::string_escape:
                state_ = c == '\\' ? State::text : State::string;
                return;
            case State::charset:
                state_ = State::text;
                return;
        }
    }
    void take_text(unsigned char c) {
        if (c == 0x1b) {
            state_ = State::escape;
        } else if (c == '\r') {
            x_ = 1;
        } else if (c == '\n') {
            if (y_ < rows) ++y_;
        } else if (c == '\b') {
            if (x_ > 1) --x_;
        } else if (c >= 0xc0) {
            glyph_.assign(1, static_cast<char>(c));
            // The lead byte tells how many bytes follow: 0xe2 starts a three-byte character, so
            // two are still to come.
            utf8_left_ = c >= 0xf0 ? 3 : (c >= 0xe0 ? 2 : 1);
            state_ = State::utf8;
        } else if (c >= 0x20 && c != 0x7f) {
            put(std::string(1, static_cast<char>(c)));
        }
    }
    void take_escape(unsigned char c) {
        // Set first, so a two-byte sequence that is not handled below is dropped and plain text
        // resumes.
        state_ = State::text;
        if (c == '[') {
            state_ = State::csi;
            args_.clear();
            // One zero parameter is there from the start, so digits have a back() to build on.
            args_.push_back(0);
            private_ = false;
        } else if (c == ']' || c == 'P' || c == '_' || c == '^') {
            state_ = State::string;
        } else if (c == '(' || c == ')' || c == '*' || c == '+') {
            state_ = State::charset;
        } else if (c == '7') {
            saved_x_ = x_;
            saved_y_ = y_;
        } else if (c == '8') {
            x_ = saved_x_;
            y_ = saved_y_;
        }
    }
    void take_csi(unsigned char c) {
        if (c >= '0' && c <= '9') {
            // Builds the number digit by digit: "25" becomes 2, then 2 * 10 + 5.
            args_.back() = args_.back() * 10 + (c - '0');
            return;
        }
        if (c == ';') {
            args_.push_back(0);
            return;
        }
        if (c == '?' || c == '>' || c == '=' || c == '!') {
            private_ = true;
            return;
        }
        if (c < 0x40) return;  // intermediate bytes
        state_ = State::text;
        // Private sequences such as "ESC[?25l" are read to their final byte, so their digits do
        // not show up as text, and then ignored.
        if (private_) return;
        switch (c) {
            case 'H':
            case 'f':
                y_ = clamp(arg(0, 1), 1, rows);
                x_ = clamp(arg(1, 1), 1, columns);
                break;
            case 'A':
                y_ = clamp(y_ - arg(0, 1), 1, rows);
                break;
            case 'B':
                y_ = clamp(y_ + arg(0, 1), 1, rows);
                break;
            case 'C':
                x_ = clamp(x_ + arg(0, 1), 1, columns);
                break;
            case 'D':
                x_ = clamp(x_ - arg(0, 1), 1, columns);
                break;
            case 'G':
                x_ = clamp(arg(0, 1), 1, columns);
                break;
            case 'd':
                y_ = clamp(arg(0, 1), 1, rows);
                break;
            case 'K':
                // A bare K means mode 0, from the cursor to the end of the row, and mode 2 clears
                // the whole row. The cursor stays where it is.
                if (arg(0, 0) == 0) erase_line_from(x_);
                if (arg(0, 0) == 2) erase_line_from(1);
                break;
            case 'J':
                if (arg(0, 0) == 2 || arg(0, 0) == 3) clear();
                if (arg(0, 0) == 0) {
                    erase_line_from(x_);
                    for (int y = y_ + 1; y <= rows; ++y)
                        for (int x = 1; x <= columns; ++x) cell(x, y) = " ";
                }
                break;
            case 'X':
                // Blanks cells from the cursor on without shifting the rest, stopping at the right
                // edge.
                for (int k = 0; k < arg(0, 1) && x_ + k <= columns; ++k) cell(x_ + k, y_) = " ";
                break;
            case 'b':
                // Repeats go through put, so they advance the cursor and wrap like ordinary
                // glyphs.
                for (int k = 0; k < arg(0, 1); ++k) put(last_);
                break;
            default:
                break;
        }
    }

    std::array<std::string, static_cast<std::size_t>(columns* rows)> cells_{};
    State state_ = State::text;
    std::string glyph_;
    int utf8_left_ = 0;
    std::vector<int> args_;
    bool private_ = false;
    int x_ = 1, y_ = 1, saved_x_ = 1, saved_y_ = 1;
    std::string last_ = " ";
};

}  // namespace goby::bench
