/*
 * Runs the full-screen settings editor: a loop hands keys to a Menu, which moves a highlight bar
 * or changes the setting under it. Handlers write straight into the caller's Settings record and
 * then rewrite the row they touched, so changes stay in memory whether the loop ends with Esc or
 * F9. The bar's area, column and row live in SettingsMenuState and decide which handler Enter
 * reaches. Right-column rows mean different settings under different archivers, and that mapping
 * has to agree with the one right_column_text draws from.
 */
#include "settings/settings_menu.h"

#include <string>
#include <string_view>

#include "archiver/archiver_table.h"
#include "names/paths.h"
#include "screen/dialog.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "settings/configuration.h"
#include "settings/settings_screen.h"

namespace goby {

namespace {

constexpr int key_f7 = key_f1 + 6;
constexpr int key_f8 = key_f1 + 7;
constexpr int key_f9 = key_f1 + 8;

constexpr int area_names = 1;
constexpr int area_options = 0;
constexpr int left_column = 1;
constexpr int right_column = 2;

constexpr std::uint8_t bar_fg = colour_white;
constexpr std::uint8_t bar_bg = colour_blue;

// The span a bar is painted in: the cells between left and right.
struct Span {
    int left;
    int right;
};
constexpr Span name_span{1, 79};
constexpr Span left_span{2, 39};
constexpr Span right_span{42, 79};

Span option_span(int column) {
    return column == left_column ? left_span : right_span;
}

// The result is the row the bar now stands on. Callers pass key 0 with row 0 on entering the area,
// and key 0 with the negated row once that row's text has been rewritten and the bar must be
// painted over it again.
int name_bar(Screen& screen, int key, int current) {
    return move_bar(screen, key, current, name_span.left, name_span.right, name_area_top, name_rows,
                    bar_fg, bar_bg);
}

// The bar runs over all 17 rows of either column, including rows that hold no setting, so the
// handlers for Enter have to check the row themselves.
int option_bar(Screen& screen, int column, int key, int current) {
    const Span span = option_span(column);
    return move_bar(screen, key, current, span.left, span.right, option_area_top, option_rows,
                    bar_fg, bar_bg);
}

void toggle(bool& flag) {
    flag = !flag;
}

// Options are numbered from 1, so option 18 is slot 17. Nothing checks the range: the number must
// lie in 1..20.
bool& option_flag(Settings& settings, int option) {
    return settings.option_on[static_cast<std::size_t>(option - 1)];
}

bool& view_flag(Settings& settings, int position) {
    return settings.view_flags[static_cast<std::size_t>(position - 1)];
}

void next_view_sort(Settings& settings) {
    constexpr int first_sort = view_label_count - view_sort_count + 1;
    // Read before the loop clears the flags; afterwards view_sort_index would find none on and
    // answer 8 each time.
    const int current = view_sort_index(settings);
    for (int position = first_sort; position <= view_label_count; ++position) {
        view_flag(settings, position) = false;
    }
    // Wraps from the last label to the first sort: 8 goes to 9, and 10 goes back to 5. Since all
    // six flags were cleared, exactly one is on afterwards.
    view_flag(settings, current == view_label_count ? first_sort : current + 1) = true;
}

bool change_zip_row(Settings& settings, int row) {
    switch (row) {
        case 1:
            // Cycles through 1..4: 1 % 4 + 1 = 2, and 4 % 4 + 1 = 1. A stored 0 also moves to 1
            // and is not reached again from here.
            settings.compression_method =
                static_cast<std::uint8_t>(settings.compression_method % 4 + 1);
            return true;
        case 2:
            // Cycles 0, 1, 2 and back to 0, the three modes zip_row_text names on this row.
            settings.move_mode = static_cast<std::uint8_t>((settings.move_mode + 1) % 3);
            return true;
        case 3:
            toggle(settings.view_on);
            return true;
        case 4:
            // "Brief" and "Technical" are flipped as a pair, so they stay opposite as long as they
            // start opposite, which the defaults and decode_settings both ensure.
            toggle(view_flag(settings, 1));
            toggle(view_flag(settings, 2));
            return true;
        case 5:
            toggle(view_flag(settings, 3));
            return true;
        case 6:
            toggle(view_flag(settings, 4));
            return true;
        case 7:
            next_view_sort(settings);
            return true;
        case 8:
        case 9:
        case 10:
            // Rows 8..10 are mask slots 0..2, and rows 11 and 12 below are include slots 0 and 1,
            // the same offsets zip_row_text reads with.
            toggle(settings.mask_attr[static_cast<std::size_t>(row - 8)]);
            return true;
        case 11:
        case 12:
            toggle(settings.include_attr[static_cast<std::size_t>(row - 11)]);
            return true;
        default:
            return false;
    }
}

// The view setting and the option that lists the archive go together.
void toggle_view_with(Settings& settings, int option) {
    toggle(settings.view_on);
    // Copied rather than toggled: if the two had drifted apart, say view off and the option on,
    // one press makes both on.
    option_flag(settings, option) = settings.view_on;
}

// A move option that the builder reads through move_mode.
void toggle_move_option(Settings& settings, int option) {
    toggle(option_flag(settings, option));
    // Gives only 0 or 1; mode 2 is reached through ZIP's "Move" row. A 2 left over from there is
    // replaced at the first press here.
    settings.move_mode = option_flag(settings, option) ? 1 : 0;
}

// The menu's state while it runs.
struct Menu {
    SettingsMenuContext& context;
    Screen& screen;
    // An alias of the record inside context.configuration, so what load_configuration reads into
    // that record is visible here without copying.
    Settings& settings;
    SettingsMenuState& state;

    std::string extension() const { return std::string(archive_extension(context.archiver_index)); }

    // Used on entry and again after a load. Drawing sets menu_area to the name area, and the
    // column and row are reset here to match, so the three never describe a bar from the previous
    // screen.
    void start() {
        draw_settings_screen(screen, settings, state, context.archiver_index);
        state.menu_column = left_column;
        // Count 22 reaches over the whole screen; only the first row is painted.
        state.menu_row = move_bar(screen, 0, 0, name_span.left, name_span.right, name_area_top, 22,
                                  bar_fg, bar_bg);
    }

    void move_highlight(int key) {
        if (state.menu_area == area_names) {
            if (key == key_up || key == key_down) {
                state.menu_row = name_bar(screen, key, state.menu_row);
            }
            // The name area is a single column, so left and right do nothing there.
            return;
        }
        if (key == key_up || key == key_down) {
            state.menu_row = option_bar(screen, state.menu_column, key, state.menu_row);
        } else if (key == key_left || key == key_right) {
            const Span from = option_span(state.menu_column);
            // The old bar is cleared while menu_column still names its column; after the
            // assignment below its span would be lost.
            clear_bar(screen, state.menu_row, from.left, from.right, option_area_top);
            state.menu_column = key == key_left ? left_column : right_column;
            // Both columns have the same number of rows, so the bar keeps its row when it changes
            // sides.
            state.menu_row = option_bar(screen, state.menu_column, 0, -state.menu_row);
        }
    }

    // Entering either area puts the bar in the left column at the row the bar call returns for a
    // fresh start. The old bar is cleared first, because menu_row and menu_column are about to be
    // overwritten.
    void switch_area() {
        if (state.menu_area == area_names) {
            clear_bar(screen, state.menu_row, name_span.left, name_span.right, name_area_top);
            state.menu_row = option_bar(screen, left_column, 0, 0);
            state.menu_area = area_options;
        } else {
            const Span from = option_span(state.menu_column);
            clear_bar(screen, state.menu_row, from.left, from.right, option_area_top);
            state.menu_row = name_bar(screen, 0, 0);
            state.menu_area = area_names;
        }
        state.menu_column = left_column;
    }

    void change_setting() {
        if (state.menu_area == area_names) {
            change_name_row();
        } else if (state.menu_column == left_column) {
            change_option();
        } else {
            change_right_row();
        }
    }

    // The name rows: the value is typed on its own row, then the row shows it again.
    void change_name_row() {
        // The row is also the field: 1 the archive name, 2 the editor, 3 the archiver program.
        // Name row 2, for instance, stands on screen row 3 + 2 - 1 = 4.
        const int row = state.menu_row;
        const int screen_row = name_area_top + row - 1;
        blank_cells(screen, 2, screen_row, 77);
        if (row == 1) {
            edit_archive_name(screen_row);
        } else if (row == 2) {
            edit_editor(screen_row);
        } else {
            edit_program(screen_row);
        }
        // Runs however the edit ended. An edit that was refused or abandoned returns without
        // storing, so this redraw puts the old value back in place of the typed text.
        blank_cells(screen, 2, screen_row, 77);
        write_centered(screen, 1, 80, screen_row, name_row_text(row));
        name_bar(screen, 0, -row);
    }

    std::string name_row_text(int row) const {
        if (row == 1) {
            return "Current " + extension() +
                   " file: " + shown_value(settings.archive_name, shown_none);
        }
        if (row == 2) return "Editor name: " + shown_value(settings.editor_name, shown_none);
        return "Command for *.EXE: " + settings.archiver_program.str();
    }

    void edit_archive_name(int screen_row) {
        std::string line = settings.archive_name.str();
        write_at(screen, left_text_column, screen_row,
                 std::string(format_name(context.archiver_index)) + ": " + line);
        line_edit(screen, line);
        const std::string name = upper_case(line);
        // With Enter, a name that name_accepted refuses leaves the previous one in the record.
        if (screen.last_key == key_enter &&
            !name_accepted(screen, name, settings.archive_name.capacity())) {
            return;
        }
        settings.archive_name = name;
    }

    void edit_editor(int screen_row) {
        // "None " is only shown: typing replaces it, and Enter alone clears the editor.
        std::string line = shown_value(settings.editor_name, shown_none);
        write_at(screen, left_text_column, screen_row, "Editor name: Current= " + line);
        line_edit(screen, line);
        if (screen.last_key != key_enter) return;
        if (line.empty()) {
            settings.editor_name = "";
            // The editor is held twice, in the record and as the session's editor_global. Both are
            // changed together here and at the end of the method, so the saved setting and the
            // editor in use agree.
            context.configuration.settings_state.editor_global = "";
            return;
        }
        const std::string typed = upper_case(line);
        // Two limits apply. What was typed is held to text_capacity before the search, and the
        // name that find_editor returns is held to the 25 characters of the record's field, since
        // a short typed name may be found under a longer one.
        if (!name_accepted(screen, typed, text_capacity)) return;
        const std::string editor = find_editor(screen, context.places, typed);
        if (!name_accepted(screen, editor, settings.editor_name.capacity())) return;
        settings.editor_name = editor;
        context.configuration.settings_state.editor_global = editor;
    }

    void edit_program(int screen_row) {
        std::string line = shown_value(settings.archiver_program, shown_none);
        write_at(screen, left_text_column, screen_row, "Command for *.EXE: Default= " + line);
        line_edit(screen, line);
        // Unlike the editor row, an empty line keeps the present program instead of clearing it.
        if (screen.last_key != key_enter || line.empty()) return;
        const std::string typed = upper_case(line);
        if (!name_accepted(screen, typed, text_capacity)) return;
        const std::string program = find_program(context.places, typed, "");
        // An empty result means the program was not found; the setting stays as it was and the
        // user is told.
        if (program.empty()) {
            show_message(screen, "No files found with matching specs..." + typed, 1000, 15, 1000);
            return;
        }
        if (!name_accepted(screen, program, settings.archiver_program.capacity())) {
            return;
        }
        settings.archiver_program = program;
    }

    void change_option() {
        const int option = state.menu_row;
        // In the left column the row number is the option number. The bar can stand below the last
        // option of an archiver with fewer than 17, and such a row only beeps.
        if (option > option_count(context.archiver_index)) {
            beep(screen, 1000, 15, 0);
            return;
        }
        toggle(option_flag(settings, option));
        if (context.archiver_index == archiver_zip && option == 12) {
            ask_password();
            // For ZIP's option 12 the password overrides the toggle above: the option is on
            // exactly when a password is set. Entering an empty one turns it off even if the
            // toggle had just turned it on.
            option_flag(settings, option) = !settings.password.empty();
        }
        const int screen_row = option_area_top + option - 1;
        blank_cells(screen, left_text_column, screen_row, 38);
        write_at(screen, left_text_column, screen_row,
                 option_row_text(settings, context.archiver_index, option));
        option_bar(screen, left_column, 0, -option);
    }

    void ask_password() {
        open_message_box(screen);
        // The present password is shown only as its length in asterisks, although the line to edit
        // is filled with the real text.
        write_text(screen, "Input password (up to 10 characters): " +
                               std::string(settings.password.size(), '*'));
        std::string line = settings.password.str();
        line_edit(screen, line, true);
        settings.password = line;
        restore_screen(screen, 2);
        park_cursor(screen);
    }

    void change_right_row() {
        const int row = state.menu_row;
        // The rows below the temporary path carry the key hints, so Enter does nothing there, not
        // even a beep.
        if (row > temp_path_row) return;
        const int screen_row = option_area_top + row - 1;
        blank_cells(screen, right_text_column, screen_row, 36);
        std::string text;
        if (row == temp_path_row) {
            ask_temp_path();
            // Built after the change, since it must show the new value; the same holds for the
            // call to right_column_text below.
            text = temp_path_text(settings);
        } else if (change_right_column(settings, context.archiver_index, row)) {
            text = right_column_text(settings, context.archiver_index, row);
        } else {
            // The row has no setting under this archiver, so text stays empty and the row remains
            // blank.
            beep(screen, 600, 15, 0);
        }
        write_at(screen, right_text_column, screen_row, text);
        option_bar(screen, right_column, 0, -row);
    }

    void ask_temp_path() {
        open_message_box(screen);
        write_text(screen,
                   "Input temporary " + extension() + " file path: " + settings.temp_path.str());
        std::string line = settings.temp_path.str();
        line_edit(screen, line);
        restore_screen(screen, 2);
        park_cursor(screen);
        // Tested only after the box is gone, so that Esc also returns to the menu screen. The path
        // is then left unchanged, and the caller redraws it.
        if (screen.last_key == key_esc) return;
        const std::string path = upper_case(line);
        if (screen.last_key == key_enter &&
            !name_accepted(screen, path, settings.temp_path.capacity())) {
            return;
        }
        settings.temp_path = path;
    }

    // F7: a configuration loaded brings its archiver, and the screen is drawn for it.
    void load() {
        open_message_box(screen);
        write_text(screen, "Config file: ");
        std::string name;
        line_edit(screen, name);
        restore_screen(screen, 2);
        park_cursor(screen);
        // An empty name abandons the load without a message.
        if (name.empty()) return;
        if (!load_configuration(context.configuration, name, false, context.archiver_index)) {
            // The load itself is quiet; the user still learns that nothing was read.
            show_message(screen, "Cannot open " + upper_case(name) + " configuration file.", 250,
                         35, 1000);
            return;
        }
        // The index from the loaded record has to be taken over before start, which picks the
        // options, labels and extension to draw by it.
        context.archiver_index = settings.archiver_index;
        start();
    }

    void save() {
        save_configuration(context.configuration, context.archiver_index);
        park_cursor(screen);
    }

    // The key comes by value, so a prompt that overwrites screen.last_key cannot change which
    // branch runs. Keys not listed here are ignored; Esc and F9 are taken by the loop beforehand.
    void handle(int key) {
        if (cursor_pad_keys.contains(key)) {
            move_highlight(key);
        } else if (key == key_enter) {
            change_setting();
        } else if (key == key_f7) {
            load();
        } else if (key == key_f8) {
            save();
        } else if (key == key_f10) {
            switch_area();
        }
    }
};

}  // namespace

// The result tells whether the row has a setting, and only then is the record changed. Under ARC,
// PAK and ZOO a row stands for an option, with the same offsets as right_column_option in
// settings_screen.cpp; changing one side alone would toggle a different option from the one
// displayed.
bool change_right_column(Settings& settings, int archiver_index, int row) {
    switch (archiver_index) {
        case archiver_zip:
            return change_zip_row(settings, row);
        case archiver_arc:
            // Rows 1..3 are options 18..20. Row 1 goes through toggle_view_with, because option 18
            // must move together with view_on.
            if (row == 1) {
                toggle_view_with(settings, 18);
            } else if (row <= 3) {
                toggle(option_flag(settings, row + 17));
            }
            return row <= 3;
        case archiver_pak:
            // Rows 1..7 are options 11..17. Row 1 also drives view_on and row 4 also drives
            // move_mode; both are tested before the general case, which would toggle the option
            // alone.
            if (row == 1) {
                toggle_view_with(settings, 11);
            } else if (row == 4) {
                toggle_move_option(settings, 14);
            } else if (row <= 7) {
                toggle(option_flag(settings, row + 10));
            }
            return row <= 7;
        case archiver_zoo:
            // Row 1 is option 18, ZOO's move option, which sets move_mode as well.
            if (row == 1) toggle_move_option(settings, 18);
            return row == 1;
        default:
            return false;
    }
}

bool run_settings_menu(SettingsMenuContext& context) {
    Screen& screen = context.configuration.screen;
    Menu menu{context, screen, context.configuration.settings,
              context.configuration.settings_state.menu};
    menu.start();
    for (;;) {
        // key_waiting blocks briefly, so the poll costs nothing while idle.
        while (!key_waiting(screen)) {
        }
        get_key(screen);
        if (screen.last_key == key_esc) return false;
        if (screen.last_key == key_f9) return true;
        menu.handle(screen.last_key);
        // A key that ended a prompt inside a handler never reaches the loop.
        screen.last_key = 0;
    }
}

}  // namespace goby
