#pragma once

#include <string>
#include <string_view>

namespace goby {

struct Screen;

inline constexpr int shown_none = 0;     // an empty value shows as "None "
inline constexpr int shown_current = 1;  // an empty value shows as "Current "

// Blanks the status line (row 3, columns 2..78) and writes text centred on it.
void show_status(Screen& screen, std::string_view text);
std::string shown_value(std::string_view value, int kind);

}  // namespace goby
