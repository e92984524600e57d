#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace goby {

class Dos;

inline constexpr int screen_columns = 80;
inline constexpr int screen_rows = 25;
inline constexpr std::size_t video_bytes = 4096;
using VideoMemory = std::array<std::uint8_t, video_bytes>;

inline constexpr int video_mode_colour = 3;
inline constexpr int video_mode_mono = 7;

// What the BIOS keyboard service gives: the scan code and the character.
struct KeyPress {
    std::uint8_t scan = 0;
    std::uint8_t character = 0;
    friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

inline constexpr std::uint8_t esc_scan = 1;
// What a read gives once the input has ended and no one is there to type: Esc.
inline constexpr KeyPress end_of_input_key{esc_scan, 27};

// The PC the system runs on: video memory, CRT-style text output, the keyboard,
// the speaker and the clock. Text output is the same logic for every machine and
// lives here; the implementations supply the terminal (or its test twin).
//
// Full-screen mode writes into video memory, which the machine shows. Console mode
// writes plain lines to the terminal's normal screen; the program starts in it,
// and is put into it around outside programs and for its last words.
class Machine {
  public:
    virtual ~Machine() = default;

    // Video.
    VideoMemory& video() { return video_; }
    const VideoMemory& video() const { return video_; }
    int video_mode() const { return video_mode_; }
    // BIOS video mode 3: an 80 x 25 colour text screen, cleared; full-screen mode.
    void set_text_mode();

    // Text output at the cursor with the current attribute, inside the text window.
    // Positions are 1-based and relative to the window; a position outside it is ignored.
    void goto_xy(int x, int y);
    int where_x() const { return cursor_x_ - window_left_ + 1; }
    int where_y() const { return cursor_y_ - window_top_ + 1; }
    // The cursor in whole-screen coordinates, for the machine that shows it.
    int cursor_column() const { return cursor_x_; }
    int cursor_row() const { return cursor_y_; }
    // The DOS program parks the cursor on the bottom frame to keep it out of sight; a
    // machine that can hide its cursor hides it there.
    static constexpr int parked_column = 79;
    static constexpr int parked_row = 25;
    bool cursor_parked() const { return cursor_x_ == parked_column && cursor_y_ == parked_row; }
    void set_text_attr(std::uint8_t attr) { text_attr_ = attr; }
    std::uint8_t text_attr() const { return text_attr_; }
    // Whole-screen coordinates; an invalid rectangle is ignored.
    void set_window(int left, int top, int right, int bottom);
    // CR, LF and BS act as on a CRT; every other byte is a glyph.
    void write(std::string_view text);
    // CR LF in one write, so that a console that is no terminal can end the line by LF.
    void write_line_end() { write("\r\n"); }
    void clear_window();

    // Modes. The machine starts in console mode.
    bool in_console_mode() const { return console_mode_; }
    void enter_console_mode();
    void enter_full_screen();

    // Keyboard. key_waiting may wait a little for input, so that polling loops
    // do not spin; read_key waits until a key arrives.
    virtual bool key_waiting() = 0;
    virtual KeyPress read_key() = 0;
    // Takes the first Esc typed so far, without waiting at all, and leaves every other
    // key queued for later: for long work that only Esc may end.
    virtual bool take_esc() = 0;
    // Whether someone sees the output and answers at the keyboard: false under cron
    // or in a pipe, where nothing should wait on a page.
    virtual bool has_terminal() const = 0;

    // Puts the screen on the display at once. Output is otherwise shown only when the
    // program waits; a progress text before long work must not wait for that.
    virtual void show_now() = 0;

    // Speaker and clock.
    virtual void tone_on(int frequency_hz) = 0;
    virtual void tone_off() = 0;
    virtual void delay(int duration_ms) = 0;

    // DOS services: files, directory search, environment, program start.
    Dos& dos() { return dos_; }

  protected:
    // The lifetime of dos exceeds that of the machine.
    Machine(int video_mode, Dos& dos) : video_mode_(video_mode), dos_(dos) {}

    // Console output: bytes in the code page, lines ended by CR LF; a console that is
    // no terminal ends them by LF alone.
    virtual void console_write(std::string_view bytes) = 0;
    virtual void console_clear() = 0;
    virtual void show_console() = 0;
    virtual void show_full_screen() = 0;

  private:
    void scroll_window_up();
    void put_glyph(std::uint8_t ch);
    void line_feed();

    VideoMemory video_{};
    int video_mode_;
    Dos& dos_;
    bool console_mode_ = true;
    std::uint8_t text_attr_ = 7;
    int window_left_ = 1, window_top_ = 1, window_right_ = screen_columns,
        window_bottom_ = screen_rows;
    int cursor_x_ = 1, cursor_y_ = 1;  // whole-screen coordinates
};

}  // namespace goby
