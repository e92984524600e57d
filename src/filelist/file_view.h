#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace goby {

struct Screen;
struct FileListState;
struct FileEntry;

inline constexpr std::uint8_t mark_indicator = 175;

// The word the F2 label ends in: the order the next F2 gives.
std::string_view sort_names(int sort_order);
// "<F2>   Sort by " and that word, as row 2 of the main screen shows it.
std::string sort_key_label(int sort_order);

void show_first_page(Screen& screen, FileListState& files);
// PgDn: the next page; from the last page back to the first.
void show_next_page(Screen& screen, FileListState& files);
// PgUp: the page before; from the first page round to the last entries.
void show_previous_page(Screen& screen, FileListState& files);
void draw_page(Screen& screen, FileListState& files);
// Writes (show) or blanks (hide) the indicators of the page's marked entries.
void show_mark_indicators(Screen& screen, FileListState& files, bool show);
// The entry under the bar; null when the bar stands on an empty row.
FileEntry* entry_under_bar(FileListState& files);
// The 301st mark: nothing is added, and the user is told.
void show_mark_list_full(Screen& screen);
// Enter: marks or unmarks the entry under the bar.
void toggle_mark(Screen& screen, FileListState& files);
// The cursor-pad keys; last_key is 0 afterwards.
void list_cursor_key(Screen& screen, FileListState& files, int key);
// F2: shows the files in the other order with their flags recomputed; gives the new
// sort_order.
int resort(Screen& screen, FileListState& files);

}  // namespace goby
