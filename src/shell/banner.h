#pragma once

namespace goby {

struct Screen;

void print_banner(Screen& screen);

}  // namespace goby
