#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/dos/scratch_dos.h"
#include "platform/terminal/machine.h"

namespace goby {

// Thrown when the program waits for a key that the test did not script; the
// message holds the screen, so the failure shows where the program stood.
class KeysExhausted : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Tone {
    int frequency_hz = 0;
    int duration_ms = 0;
    int pause_ms = 0;  // silence held right after the tone
    friend bool operator==(const Tone&, const Tone&) = default;
};

// Holds the scratch drive of a machine that brings its own; a base, so that it
// exists before the Machine that refers to it.
struct ScratchDosHolder {
    std::unique_ptr<ScratchDos> scratch;
};

// The character bytes of one row of a screen.
std::string row_text_of(const VideoMemory& video, int row);

// The machine of the tests: video memory in memory, console lines kept,
// scripted keys, a virtual clock that delays advance at once, recorded tones.
// Its DOS services are the real ones, over the given Dos or over a temporary
// directory of its own (scratch_root()) that goes away with the machine.
class HeadlessMachine : private ScratchDosHolder, public Machine {
  public:
    explicit HeadlessMachine(int video_mode = video_mode_colour)
        : ScratchDosHolder{std::make_unique<ScratchDos>()}, Machine(video_mode, scratch->dos()) {}
    explicit HeadlessMachine(Dos& dos, int video_mode = video_mode_colour)
        : ScratchDosHolder{}, Machine(video_mode, dos) {}

    // The host directory behind C: of a machine with its own drive; empty otherwise.
    std::string scratch_root() const { return scratch ? scratch->root() : std::string(); }

    void push_key(KeyPress key) { keys_.push_back(key); }
    void push_keys(std::initializer_list<KeyPress> keys) { keys_.insert(keys_.end(), keys); }

    bool key_waiting() override;
    KeyPress read_key() override;
    bool take_esc() override;
    // Scripted keys not read yet.
    std::size_t keys_left() const { return keys_.size(); }
    bool has_terminal() const override { return terminal_; }
    // Without a terminal, a read past the scripted keys gives the end of input.
    void set_terminal(bool terminal) { terminal_ = terminal; }
    void show_now() override;
    void tone_on(int frequency_hz) override;
    void tone_off() override;
    void delay(int duration_ms) override;

    // What a test reads back.
    std::uint8_t char_at(int x, int y) const;
    std::uint8_t attr_at(int x, int y) const;
    std::string row_text(int row) const;  // the 80 character bytes of a row
    std::string screen_dump() const;      // all rows, numbered, for failure messages
    // Console output, one entry per line; the last entry is an unfinished line.
    std::vector<std::string> console_lines() const;
    int console_clears() const { return console_clears_; }
    const std::vector<Tone>& tones() const { return tones_; }
    // The full screen as it stood at each delay and each show_now: what the user saw
    // while a pause held it or long work went on.
    const std::vector<VideoMemory>& held_screens() const { return held_screens_; }
    long long now_ms() const { return now_ms_; }

  protected:
    void console_write(std::string_view bytes) override;
    void console_clear() override;
    void show_console() override {}
    void show_full_screen() override {}

  private:
    void end_pause() { pause_open_ = false; }
    void expect_key();

    std::deque<KeyPress> keys_;
    std::vector<std::string> console_;
    std::string console_line_;
    int console_clears_ = 0;
    std::vector<Tone> tones_;
    std::vector<VideoMemory> held_screens_;
    int tone_hz_ = 0;
    long long tone_started_ms_ = 0;
    bool pause_open_ = false;
    long long now_ms_ = 0;
    bool terminal_ = true;
};

}  // namespace goby
