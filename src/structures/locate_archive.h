#pragma once

#include <array>
#include <string>
#include <string_view>

#include "names/search.h"
#include "platform/text.h"
#include "structures/structure_store.h"

namespace goby {

struct Screen;

inline constexpr int archive_page_lines = 15;
// The archives of the page being filled or shown, numbered 1..15; whole names.
using ArchivePage = std::array<Text<255>, archive_page_lines>;

// Where Alt-F2 looks: the active structure while its slot is in use, else the start
// PATH (its first 40 characters).
struct ArchiveSearch {
    StructureState& structures;
    std::string_view start_search_path;
};

// Alt-F2: the archive chosen among those of the format (extension "ZIP" ...), or
// the current name when none was chosen.
std::string choose_archive(Screen& screen, ArchiveSearch search, std::string_view extension,
                           std::string_view current_name);
// The full name chosen among the files matching mask, or the empty text.
std::string list_archives(Screen& screen, ArchiveSearch search, std::string_view mask);
// Shows lines 1..count-1 and lets the bar pick one; the line after Enter, 1 after Esc
// or PgDn (last_key tells them apart).
int pick_from_page(Screen& screen, const ArchivePage& page, int count);
// Alt-F10: the archive found by the name typed, the empty text for an empty answer,
// or the current name (after Esc, or when nothing was found).
std::string locate_archive(Screen& screen, const SearchPlaces& places, std::string_view extension,
                           std::string_view current_name);

}  // namespace goby
