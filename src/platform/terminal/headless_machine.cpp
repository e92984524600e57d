#include "platform/terminal/headless_machine.h"

#include <algorithm>
#include <cstdio>

namespace goby {

namespace {

std::size_t offset(int x, int y) {
    return static_cast<std::size_t>((y - 1) * screen_columns * 2 + (x - 1) * 2);
}

}  // namespace

void HeadlessMachine::expect_key() {
    end_pause();
    // Every polling loop waits for a key; with none left the program would wait forever.
    if (keys_.empty()) throw KeysExhausted("the program waits for a key\n" + screen_dump());
}

bool HeadlessMachine::key_waiting() {
    expect_key();
    return true;
}

KeyPress HeadlessMachine::read_key() {
    if (!terminal_ && keys_.empty()) return end_of_input_key;
    expect_key();
    const KeyPress key = keys_.front();
    keys_.pop_front();
    return key;
}

bool HeadlessMachine::take_esc() {
    const auto esc = std::find_if(keys_.begin(), keys_.end(),
                                  [](const KeyPress& key) { return key.scan == esc_scan; });
    if (esc == keys_.end()) return false;
    keys_.erase(esc);
    return true;
}

void HeadlessMachine::show_now() {
    if (!in_console_mode()) held_screens_.push_back(video());
}

void HeadlessMachine::tone_on(int frequency_hz) {
    end_pause();
    tone_hz_ = frequency_hz;
    tone_started_ms_ = now_ms_;
}

void HeadlessMachine::tone_off() {
    if (tone_hz_ == 0) return;
    tones_.push_back({tone_hz_, static_cast<int>(now_ms_ - tone_started_ms_), 0});
    tone_hz_ = 0;
    pause_open_ = true;
}

void HeadlessMachine::delay(int duration_ms) {
    if (duration_ms <= 0) return;
    if (!in_console_mode()) held_screens_.push_back(video());
    now_ms_ += duration_ms;
    if (pause_open_ && tone_hz_ == 0) tones_.back().pause_ms += duration_ms;
}

std::uint8_t HeadlessMachine::char_at(int x, int y) const {
    return video()[offset(x, y)];
}

std::uint8_t HeadlessMachine::attr_at(int x, int y) const {
    return video()[offset(x, y) + 1];
}

std::string row_text_of(const VideoMemory& video, int row) {
    std::string text;
    for (int x = 1; x <= screen_columns; ++x) text += static_cast<char>(video[offset(x, row)]);
    return text;
}

std::string HeadlessMachine::row_text(int row) const {
    return row_text_of(video(), row);
}

std::string HeadlessMachine::screen_dump() const {
    std::string dump;
    for (int row = 1; row <= screen_rows; ++row) {
        char number[8];
        std::snprintf(number, sizeof number, "%2d|", row);
        dump += number + row_text(row) + "|\n";
    }
    return dump;
}

std::vector<std::string> HeadlessMachine::console_lines() const {
    std::vector<std::string> lines = console_;
    if (!console_line_.empty()) lines.push_back(console_line_);
    return lines;
}

void HeadlessMachine::console_write(std::string_view bytes) {
    end_pause();
    for (const char c : bytes) {
        if (c == '\n') {
            console_.push_back(console_line_);
            console_line_.clear();
        } else if (c != '\r') {
            console_line_ += c;
        }
    }
}

void HeadlessMachine::console_clear() {
    console_.clear();
    console_line_.clear();
    ++console_clears_;
}

}  // namespace goby
