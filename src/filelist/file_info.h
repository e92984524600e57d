#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace goby {

struct Screen;
struct FileListState;

// Alt-F1: the file under the bar with its size and date, the free memory and the
// marked totals, in a box until a key is pressed. extension names the current format.
void show_file_info(Screen& screen, FileListState& files, std::string_view extension);
// A packed DOS date and time as month/day/year   hours:minutes:seconds.
std::string format_file_time(std::uint32_t packed);

}  // namespace goby
