#include "screen/dialog.h"

#include "screen/screen.h"

namespace goby {

void show_status(Screen& screen, std::string_view text) {
    blank_cells(screen, 2, 3, 77);
    write_centered(screen, 1, 80, 3, text);
    park_cursor(screen);
}

std::string shown_value(std::string_view value, int kind) {
    if (!value.empty()) return std::string(value);
    return kind == shown_none ? "None " : "Current ";
}

}  // namespace goby
