#pragma once

#include <string>

#include "settings/settings_record.h"

namespace goby {

struct Screen;
struct ArchiverState;

// The settings screen's geometry, which the menu's bars follow. Option row r of
// either column stands on screen row r + 6; name row r on screen row r + 2.
inline constexpr int name_area_top = 3;
inline constexpr int name_rows = 3;
inline constexpr int option_area_top = 7;
inline constexpr int option_rows = 17;
inline constexpr int left_text_column = 3;
inline constexpr int right_text_column = 43;
inline constexpr int temp_path_row = 13;  // of the right column

// One option of the current archiver: its label, ": " and "Yes" or "No".
std::string option_row_text(const Settings& settings, int archiver_index, int option);
// Row 1..12 of the right column: ZIP's extra settings, the options that do not fit
// the left column (ARC's 18..20, PAK's 11..17, ZOO's 18); empty for a row without
// a setting.
std::string right_column_text(const Settings& settings, int archiver_index, int row);
// "Path to temp: " and the path, or "Current " when there is none. A path too long for
// the row shows its end behind "...".
std::string temp_path_text(const Settings& settings);

// Clears the screen and draws every setting of the current archiver; the bar is
// the menu's. Sets menu_area to 1 and parks the cursor.
void draw_settings_screen(Screen& screen, const Settings& settings, SettingsMenuState& menu,
                          int archiver_index);

// The same settings as console lines, in two pages with a key between them:
// the names and the left column's options, then the right column. Without a
// terminal the pages follow each other with nothing between them but an empty line.
void list_settings(Screen& screen, ArchiverState& archiver, const Settings& settings,
                   int archiver_index);

}  // namespace goby
