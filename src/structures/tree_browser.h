#pragma once

#include <string>

#include "structures/structure_store.h"

namespace goby {

struct Screen;

inline constexpr int page_directory_lines = 15;

enum class PageDirection { forward, backward };

// Loads up to fifteen paths into page lines 1..15 and gives the position of the first
// entry of the following page (the first entry again after the last page). Backward
// steps 30 entries back from start first, the head counting as one, so that stepping
// back from the start of the next page shows the page before the one on show.
int fill_page(Structure& structure, PageDirection direction, int start);

// The structure's paths fifteen a page in a box sized to the longest path; gives the
// path chosen with Enter (ending in "\"), or the empty text for Esc or an empty line.
// The screen is as it was afterwards; the caller parks the cursor.
std::string browse_structure(Screen& screen, Structure& structure);

}  // namespace goby
