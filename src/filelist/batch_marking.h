#pragma once

#include <array>
#include <string>
#include <string_view>

#include "filelist/file_list.h"
#include "platform/text.h"

namespace goby {

struct Screen;

// Twenty masks edited in one window: the wildcard list and the exclude list.
using MaskSlots = std::array<Text<list_line_capacity>, wildcard_capacity>;

// Alt-F5: marks every ordinary file matching the mask asked for (all files when the
// answer is empty), then shows the box of totals. A file the mark list already holds,
// under whatever spelling of its directory, is passed over; a full mark list stops the
// marking.
void mark_batch(Screen& screen, FileListState& files, std::string_view current_path,
                int archiver_index);
// Alt-F6: unmarks every file matching the mask asked for, in the mask's directory
// only (however the marks spelt it), then shows the box of totals.
void unmark_batch(Screen& screen, FileListState& files, std::string_view current_path,
                  int archiver_index);

// F8: the wildcard list in its window, edited slot by slot until Esc. The caller
// saves and restores the screen under it.
void edit_wildcards(Screen& screen, WildcardList& wildcards, std::string_view current_path);
// The window of F8 and Ctrl-F8, its second heading line given.
void edit_mask_slots(Screen& screen, MaskSlots& slots, std::string_view current_path,
                     std::string_view heading);
// Asks for slot index (1..20) on its row and gives its new value: old_value after
// Esc or a refused answer, empty for an empty answer, otherwise the answer upper-cased
// with current_path in front when it names no directory. last_key is 0 afterwards.
std::string edit_wildcard(Screen& screen, int index, std::string_view old_value,
                          std::string_view current_path);

}  // namespace goby
