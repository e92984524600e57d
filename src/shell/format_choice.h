#pragma once

namespace goby {

struct Screen;

// The small menu of Alt-F3: the five archive formats with the bar on the current one.
// Gives the format chosen (1..5), or 0 when the user left with Esc.
int choose_archive_format(Screen& screen, int archiver_index);

}  // namespace goby
