/*
 * Presents the settings of one archiver, either as a framed screen for the menu or as plain
 * console lines. Both forms take their rows from the same text functions, which the menu also
 * calls to redraw a single row after a change, so wording changed here changes in all three
 * places. Options up to the seventeenth fill the left column. The right column holds ZIP's extra
 * settings or the options left over, with the temporary path below them. The record is only read;
 * drawing the screen writes nothing but menu_area in the menu's state.
 */
#include "settings/settings_screen.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "archiver/archiver_state.h"
#include "archiver/archiver_table.h"
#include "archiver/run_program.h"
#include "names/paths.h"
#include "screen/dialog.h"
#include "screen/screen.h"

namespace goby {

namespace {

constexpr std::uint8_t frame_colour = 5;  // magenta

// Drawn directly under the temporary path, on screen rows 20..23. The frame's bottom edge is row
// 24, so a fifth hint would overwrite it.
constexpr std::array<std::string_view, 4> key_hints = {
    "<F7> Load configuration", "<F8> Save configuration", "<F9> Execute arc instruction",
    "<F10> Move highlight down"};

std::string labelled(std::string_view label, bool flag) {
    return std::string(label) + ": " + std::string(yes_no_text(flag));
}

// The row numbers must match change_zip_row in settings_menu.cpp, which changes what is shown
// here.
std::string zip_row_text(const Settings& settings, int row) {
    switch (row) {
        case 1:
            return "Compression: " + std::string(compression_name(settings.compression_method));
        case 2:
            return "Move: " + std::string(move_mode_name(settings.move_mode));
        case 3:
            return labelled("View", settings.view_on);
        case 4:
            // Only "Brief" is consulted; "Technical" is taken to be its opposite, as
            // decode_settings and the menu's paired toggle keep it.
            return std::string("View info: ") + (settings.view_flag(1) ? "Brief" : "Technical");
        case 5:
            return labelled("View comments", settings.view_flag(3));
        case 6:
            return labelled("View reverse", settings.view_flag(4));
        case 7:
            return "View sort: " + std::string(view_label(view_sort_index(settings)));
        case 8:
        case 9:
        case 10:
            // Attribute names count from 1 and the flags from 0: row 8 shows name 1 with mask slot
            // 0, and row 10 name 3 with slot 2. The include rows do the same from row 11.
            return labelled("Mask " + std::string(attribute_name(row - 7)),
                            settings.mask_attr[static_cast<std::size_t>(row - 8)]);
        case 11:
        case 12:
            return labelled("Include " + std::string(attribute_name(row - 10)),
                            settings.include_attr[static_cast<std::size_t>(row - 11)]);
        default:
            // An empty text marks a row without a setting, which the drawing and listing loops
            // skip.
            return {};
    }
}

// The option shown on a right-column row, 0 for none.
int right_column_option(int archiver_index, int row) {
    switch (archiver_index) {
        case archiver_arc:
            // ARC's options 18..20 lie beyond the 17 rows of the left column, so they continue
            // here on rows 1..3.
            return row <= 3 ? row + 17 : 0;
        case archiver_pak:
            // PAK's rows 1..7 show options 11..17, so row 4 is option 14. The upper bound is
            // checked but not the lower, so rows must start at 1.
            return row <= 7 ? row + 10 : 0;
        case archiver_zoo:
            return row == 1 ? 18 : 0;
        default:
            return 0;
    }
}

std::string current_file_text(const Settings& settings, int archiver_index) {
    return "Current " + std::string(archive_extension(archiver_index)) +
           " file: " + shown_value(settings.archive_name, shown_none);
}

}  // namespace

std::string option_row_text(const Settings& settings, int archiver_index, int option) {
    return labelled(option_label(archiver_index, option), settings.option(option));
}

std::string right_column_text(const Settings& settings, int archiver_index, int row) {
    // ZIP is handled first because its rows show fields of several kinds rather than numbered
    // options.
    if (archiver_index == archiver_zip) return zip_row_text(settings, row);
    const int option = right_column_option(archiver_index, row);
    return option == 0 ? std::string() : option_row_text(settings, archiver_index, option);
}

std::string temp_path_text(const Settings& settings) {
    constexpr std::string_view label = "Path to temp: ";
    // The row ends inside the frame, at column 78.
    constexpr std::size_t path_width = 78 - right_text_column - label.size() + 1;
    // The label is 14 characters from column 43, so the path starts at column 57 and has 78 - 43 -
    // 14 + 1 = 22 cells up to column 78. Together they make the 36 cells the menu blanks before it
    // rewrites this row.
    return std::string(label) +
           shown_path(shown_value(settings.temp_path, shown_current), path_width);
}

void draw_settings_screen(Screen& screen, const Settings& settings, SettingsMenuState& menu,
                          int archiver_index) {
    // The window is widened to the whole screen first, so that the clearing and the coordinates
    // below apply to all of it.
    screen.machine.set_window(1, 1, screen_columns, screen_rows);
    screen.machine.clear_window();
    draw_box(screen, 1, 1, 79, 6, box_double, frame_colour, colour_cyan);
    // Both boxes use row 6, so the line between the name area and the options is drawn twice and
    // ends up as the top edge of the lower box.
    draw_box(screen, 1, 6, 79, 24, box_double, frame_colour, colour_cyan);

    const std::string extension(archive_extension(archiver_index));
    write_centered(screen, 1, 80, 2, "Current " + extension + " settings:");
    write_centered(screen, 1, 80, 3, current_file_text(settings, archiver_index));
    write_centered(screen, 1, 80, 4,
                   "Editor name: " + shown_value(settings.editor_name, shown_current));
    write_centered(screen, 1, 80, 5,
                   "Command for *.EXE: " + shown_value(settings.archiver_program, shown_current));

    // Capped at 17 rows, which end on screen row 23, just above the frame. An archiver with more
    // options shows the rest through right_column_text.
    const int left_options = std::min(option_count(archiver_index), option_rows);
    for (int option = 1; option <= left_options; ++option) {
        write_at(screen, left_text_column, option_area_top + option - 1,
                 option_row_text(settings, archiver_index, option));
    }
    for (int row = 1; row < temp_path_row; ++row) {
        const std::string text = right_column_text(settings, archiver_index, row);
        // The screen was cleared above, so a row without a setting can simply be left out.
        if (!text.empty()) write_at(screen, right_text_column, option_area_top + row - 1, text);
    }
    write_at(screen, right_text_column, option_area_top + temp_path_row - 1,
             temp_path_text(settings));
    for (std::size_t i = 0; i < key_hints.size(); ++i) {
        write_at(screen, right_text_column, option_area_top + temp_path_row + static_cast<int>(i),
                 key_hints[i]);
    }
    // Only the area is reset here; the caller has to set the column and row and paint the bar, as
    // Menu::start does.
    menu.menu_area = 1;
    park_cursor(screen);
}

void list_settings(Screen& screen, ArchiverState& archiver, const Settings& settings,
                   int archiver_index) {
    write_line(screen, "Current " + std::string(archive_extension(archiver_index)) + " settings:");
    write_line(screen, "");
    write_line(screen, current_file_text(settings, archiver_index));
    write_line(screen, "Editor name: " + shown_value(settings.editor_name, shown_current));
    write_line(screen,
               "Command for *.EXE: " + shown_value(settings.archiver_program, shown_current));
    // The same cap as on the screen, so options past the seventeenth are listed once, with the
    // right column.
    const int left_options = std::min(option_count(archiver_index), option_rows);
    for (int option = 1; option <= left_options; ++option) {
        write_line(screen, option_row_text(settings, archiver_index, option));
    }
    write_line(screen, "");
    // Without a terminal nothing waits, and the empty line parts the two columns.
    if (screen.machine.has_terminal()) {
        press_any_key(screen, archiver, false);
        clear_console(screen.machine);
        write_line(screen, "");
    }
    // Stops before the temporary path, which is written separately below and in full, as a console
    // line has no frame to fit into.
    for (int row = 1; row < temp_path_row; ++row) {
        const std::string text = right_column_text(settings, archiver_index, row);
        if (!text.empty()) write_line(screen, text);
    }
    // The listing's last line has no trailing blank after "Current".
    write_line(screen, "Path to temp: " +
                           (settings.temp_path.empty() ? "Current" : settings.temp_path.str()));
}

}  // namespace goby
