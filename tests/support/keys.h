/*
 * Builds the key presses that tests feed to the machine, each a key code followed by a character
 * code. The second is 0 for keys that produce no character.
 */
#pragma once

#include <string_view>
#include <vector>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/machine.h"

namespace goby::test_keys {

// Keys by name, as the BIOS gives them.
inline constexpr KeyPress esc{1, 27};
inline constexpr KeyPress enter{28, 13};
inline constexpr KeyPress backspace{14, 8};
inline constexpr KeyPress up{72, 0};
inline constexpr KeyPress down{80, 0};
inline constexpr KeyPress left{75, 0};
inline constexpr KeyPress right{77, 0};
inline constexpr KeyPress pgup{73, 0};
inline constexpr KeyPress pgdn{81, 0};
inline constexpr KeyPress home{71, 0};
inline constexpr KeyPress end{79, 0};
inline constexpr KeyPress f(int n) {
    return {static_cast<std::uint8_t>(58 + n), 0};
}
// Holds for n from 1 to 10, giving 94 to 103; ctrl_f(11) would equal alt_f(1), 104.
inline constexpr KeyPress ctrl_f(int n) {
    return {static_cast<std::uint8_t>(93 + n), 0};
}
inline constexpr KeyPress alt_f(int n) {
    return {static_cast<std::uint8_t>(103 + n), 0};
}
// Digit 0 comes after 9: 1 to 9 give 120 to 128, and 0 gives 129.
inline constexpr KeyPress alt_digit(int n) {
    return {static_cast<std::uint8_t>(n == 0 ? 129 : 119 + n), 0};
}
inline KeyPress ch(char c) {
    return key_for_char(static_cast<std::uint8_t>(c));
}
inline std::vector<KeyPress> typed(std::string_view text) {
    std::vector<KeyPress> keys;
    for (const char c : text) keys.push_back(ch(c));
    return keys;
}

}  // namespace goby::test_keys
