#pragma once

namespace goby {

struct Screen;

// The F1 window: gives the code of the key chosen, or 0 when the user left with Esc.
int show_function_keys(Screen& screen);
// Turns the page for PgUp or PgDn (within 1..3) and draws its ten lines.
void draw_help_page(Screen& screen, int key, int& page);

}  // namespace goby
