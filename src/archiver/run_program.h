#pragma once

#include <string_view>

namespace goby {

struct Screen;

// Writes the text at the cursor and ends the line.
void write_line(Screen& screen, std::string_view text);

}  // namespace goby
