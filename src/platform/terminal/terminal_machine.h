#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/machine.h"

struct screen;

namespace goby {

// What the terminal's description says, read once at start: its escape strings
// already expanded through tputs (padding done), and what it can show.
struct TerminalTraits {
    bool known = false;             // TERM names a terminal in the terminfo database
    bool addresses_cursor = false;  // it can place the cursor (cup)
    int colours = 0;
    int colour_pairs = 0;
    std::string clear;  // clear the screen
    std::string keypad_on, keypad_off;
    std::string enter_screen, leave_screen;  // the alternate screen
    std::string normal_attributes, normal_cursor;
    std::string hidden_cursor;  // civis, empty where the terminal cannot hide it
};

// The curses colour pair for a terminal foreground and background colour (0..15 and
// 0..7): a number the terminal can hold, and the colours that pair is made of.
struct ColourPair {
    short number = 0;
    short foreground = 0;
    short background = 0;
};
ColourPair terminal_colour_pair(short foreground, short background, bool sixteen_colours);

// The notice shown while the terminal is smaller than the screen, as lines that fit
// `width` columns.
std::vector<std::string> too_small_notice(int width);

// The real machine: video memory shown on a terminal through ncursesw, keys
// decoded from the terminal's bytes, the bell for tones when GOBY_SOUND=bell.
// Full-screen mode uses the terminal's alternate screen with the keypad in
// application mode; console mode writes plain lines on its normal screen. The
// terminal is put back as it was on every way out, signals and crashes included;
// Ctrl-Z suspends as in any terminal program.
//
// Output of our own (console text, escape strings) is kept in one buffer in the
// order written and goes out before curses writes anything, so the terminal sees
// everything in program order.
class TerminalMachine : public Machine {
  public:
    // The lifetime of dos exceeds that of the machine.
    explicit TerminalMachine(Dos& dos);
    ~TerminalMachine() override;
    TerminalMachine(const TerminalMachine&) = delete;
    TerminalMachine& operator=(const TerminalMachine&) = delete;

    bool key_waiting() override;
    KeyPress read_key() override;
    bool take_esc() override;
    bool has_terminal() const override;
    void show_now() override { flush(); }
    void tone_on(int frequency_hz) override;
    void tone_off() override {}
    void delay(int duration_ms) override;

  protected:
    void console_write(std::string_view bytes) override;
    void console_clear() override;
    void show_console() override;
    void show_full_screen() override;

  private:
    TerminalMachine(Dos& dos, TerminalTraits traits);

    void start_curses();
    void send(std::string_view bytes) { pending_output_ += bytes; }
    void write_pending();
    void flush();
    bool too_small() const;
    void render_screen();
    void render_too_small();
    void draw_cell(int x, int y);
    bool read_input(int timeout_ms);
    void take_keys(std::string_view burst);
    void suspend();
    void ring_bell();
    void take_terminal_changes();
    void show_cursor_where_parked();
    void show_cursor();

    TerminalTraits traits_;
    struct screen* curses_screen_ = nullptr;
    bool stdout_is_terminal_ = false;
    // Known from the start: a terminal that hangs up no longer says it is one.
    bool stdin_is_terminal_ = false;
    bool xterm_ = false;
    bool utf8_ = false;
    bool bell_ = false;
    bool curses_started_ = false;
    bool curses_active_ = false;
    bool redraw_all_ = true;
    bool cursor_hidden_ = false;  // civis is in force on the terminal
    bool sixteen_colours_ = false;
    int esc_delay_ms_ = 25;
    long last_look_ms_ = 0;  // when take_esc last read the terminal
    std::string pending_output_;
    VideoMemory shown_{};
    std::deque<KeyPress> keys_;
};

}  // namespace goby
