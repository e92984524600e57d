#pragma once

#include <cstdint>

namespace goby {

// BIOS scan codes the system acts on.
inline constexpr int key_esc = 1;
inline constexpr int key_backspace = 14;
inline constexpr int key_y = 21;
inline constexpr int key_enter = 28;
inline constexpr int key_f1 = 59;
inline constexpr int key_f10 = 68;
inline constexpr int key_home = 71;
inline constexpr int key_up = 72;
inline constexpr int key_pgup = 73;
inline constexpr int key_left = 75;
inline constexpr int key_right = 77;
inline constexpr int key_end = 79;
inline constexpr int key_down = 80;
inline constexpr int key_pgdn = 81;
inline constexpr int key_ins = 82;
inline constexpr int key_del = 83;
inline constexpr int key_ctrl_f1 = 94;
inline constexpr int key_ctrl_f10 = 103;
inline constexpr int key_alt_f1 = 104;
inline constexpr int key_alt_f3 = 106;
inline constexpr int key_alt_f10 = 113;
inline constexpr int key_alt_1 = 120;
inline constexpr int key_alt_0 = 129;

// A set of codes; membership is tested on the low byte, as the key groups are.
struct KeySet {
    int first;
    int last;
    constexpr bool contains(int code) const {
        const int low = code & 0xFF;
        return low >= first && low <= last;
    }
};

inline constexpr KeySet cursor_pad_keys{69, 83};
inline constexpr KeySet function_keys{key_f1, key_f10};
inline constexpr KeySet ctrl_function_keys{key_ctrl_f1, key_ctrl_f10};
inline constexpr KeySet alt_function_keys{key_alt_f1, key_alt_f10};
inline constexpr KeySet alt_digit_keys{key_alt_1, key_alt_0};
inline constexpr KeySet digits{'0', '9'};
inline constexpr KeySet printable_characters{32, 126};
inline constexpr KeySet lower_case_letters{'a', 'z'};

struct Screen;

// Waits for a key; keeps its character in last_char and gives its scan code.
std::uint8_t read_key(Screen& screen);
// last_key = 0, then last_key = read_key.
void get_key(Screen& screen);
bool key_waiting(Screen& screen);
// Sounds the speaker for the duration, silences it, then waits for the pause.
void beep(Screen& screen, int frequency_hz, int duration_ms, int pause_ms);

}  // namespace goby
