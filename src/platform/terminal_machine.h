#pragma once

#include <deque>
#include <string>

#include "platform/machine.h"

struct screen;

namespace goby {

// The real machine: video memory shown on a terminal through ncursesw, keys
// decoded from the terminal's bytes, the bell for tones when GOBY_SOUND=bell.
// Full-screen mode uses the terminal's alternate screen; console mode writes
// plain lines on its normal screen. The terminal is put back as it was on every
// way out, signals and crashes included.
class TerminalMachine : public Machine {
public:
    // The lifetime of dos exceeds that of the machine.
    explicit TerminalMachine(Dos& dos);
    ~TerminalMachine() override;
    TerminalMachine(const TerminalMachine&) = delete;
    TerminalMachine& operator=(const TerminalMachine&) = delete;

    bool key_waiting() override;
    KeyPress read_key() override;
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
    void flush();
    void render_screen();
    void render_too_small();
    void draw_cell(int x, int y);
    bool read_input(int timeout_ms);
    void handle_resize();

    struct screen* curses_screen_ = nullptr;
    bool utf8_ = false;
    bool bell_ = false;
    bool curses_started_ = false;
    bool curses_active_ = false;
    bool redraw_all_ = true;
    bool sixteen_colours_ = false;
    int esc_delay_ms_ = 25;
    std::string clear_sequence_;
    VideoMemory shown_{};
    std::deque<KeyPress> keys_;
};

}  // namespace goby
