#include "screen/dialog.h"

#include "platform/text.h"
#include "screen/keyboard.h"
#include "screen/screen.h"

namespace goby {

namespace {

constexpr int message_row = 6;

// A place on the screen as a cell index, so that a line that ran over the end
// of a row is followed back onto the row before.
int cursor_cell(const Machine& m) {
    return (m.cursor_row() - 1) * screen_columns + (m.cursor_column() - 1);
}

void go_to_cell(Screen& screen, int cell) {
    if (cell < 0) cell = 0;
    screen.machine.goto_xy(cell % screen_columns + 1, cell / screen_columns + 1);
}

void blank_from_cell(Screen& screen, int cell, int n) {
    if (cell < 0) {
        n += cell;
        cell = 0;
    }
    blank_cells(screen, cell % screen_columns + 1, cell / screen_columns + 1, n);
}

bool ends_input(int key) {
    return key == key_esc || key == key_enter || cursor_pad_keys.contains(key);
}

// The state of one run of the line editor.
struct LineEditor {
    Screen& screen;
    bool masked;
    int shown_length;  // the value shown before the cursor on entry
    int last_column;
    std::string line;
    bool started = false;
    int start_cell = 0;  // where the line is written

    // Kept to its row: a line run over the frame onto the rows below, and at the
    // foot of the screen scrolled it.
    void write_line() {
        const std::string shown = masked ? std::string(line.size(), '*') : line;
        const int column = start_cell % screen_columns + 1;
        const int room = last_column - column + 1;
        if (start_cell < 0 || room < 4) {
            go_to_cell(screen, start_cell);
            write_text(screen, shown);
            return;
        }
        blank_from_cell(screen, start_cell, room);
        go_to_cell(screen, start_cell);
        const auto width = static_cast<std::size_t>(room);
        write_text(screen,
                   shown.size() <= width ? shown : "..." + shown.substr(shown.size() - width + 3));
    }

    void start_at_shown_value() {
        started = true;
        start_cell = cursor_cell(screen.machine) - shown_length;
    }

    void type(char c) {
        if (!started) {
            start_at_shown_value();
            blank_from_cell(screen, start_cell, shown_length + 1);
        }
        if (line.size() < text_capacity) line += c;
        write_line();
    }

    void rub_out(const std::string& text) {
        if (!started) {
            start_at_shown_value();
            line = text;
        }
        if (line.empty()) {
            beep(screen, 500, 15, 0);
            return;
        }
        blank_from_cell(screen, cursor_cell(screen.machine) - 1, 1);
        line.pop_back();
        write_line();
    }
};

// shown_length: the cells the value takes before the cursor, fewer than its
// characters when it was shown with its start cut.
bool edit_line(Screen& screen, std::string& text, bool masked, int last_column,
               int shown_length) {
    LineEditor editor{screen, masked, shown_length, last_column, {}};
    do {
        screen.last_key = read_key(screen);
        if (printable_characters.contains(screen.last_char)) {
            editor.type(static_cast<char>(screen.last_char));
        } else if (screen.last_key == key_backspace) {
            editor.rub_out(text);
        }
    } while (!ends_input(screen.last_key));
    if (screen.last_key != key_enter) return false;
    text = editor.line;
    return !text.empty();
}

}  // namespace

void open_message_box(Screen& screen) {
    save_screen(screen, 2);
    draw_box(screen, 1, 5, 79, 7, box_double, colour_red, colour_cyan);
    screen.machine.goto_xy(2, message_row);
}

std::string fitted_message(std::string_view text) {
    constexpr std::size_t room = message_last_column - 1, head = 20;
    if (text.size() <= room) return std::string(text);
    return std::string(text.substr(0, head)) + "..." +
           std::string(text.substr(text.size() - (room - head - 3)));
}

void show_message(Screen& screen, std::string_view text, int frequency_hz, int duration_ms,
                  int pause_ms) {
    open_message_box(screen);
    write_text(screen, fitted_message(text));
    // Out of sight while the message holds the screen: nothing is typed there.
    park_cursor(screen);
    beep(screen, frequency_hz, duration_ms, pause_ms);
    restore_screen(screen, 2);
}

bool name_accepted(Screen& screen, std::string_view name, std::size_t capacity) {
    const char* refusal = nullptr;
    if (name.find(' ') != std::string_view::npos) refusal = "Blank in name: ";
    else if (name.size() > capacity) refusal = "Name too long: ";
    if (refusal == nullptr) return true;
    show_message(screen, refusal + std::string(name), 300, 50, 2000);
    return false;
}

void show_name_too_long(Screen& screen, std::string_view name) {
    show_message(screen, "Name too long: " + std::string(name), 300, 50, 2000);
}

void show_line_too_long(Screen& screen) {
    show_message(screen, "Command line too long", 300, 50, 2000);
}

bool prompt_input(Screen& screen, std::string_view prompt, std::string& text) {
    open_message_box(screen);
    // A prompt ending in a value too long for the box shows the value's end behind
    // "...", inside the frame; Backspace still edits the whole value.
    std::string shown(prompt);
    int shown_length = static_cast<int>(text.size());
    const std::size_t room = message_last_column - 1;
    if (prompt.size() > room && !text.empty() && prompt.ends_with(text)) {
        const std::size_t label = prompt.size() - text.size();
        if (label + 4 <= room) {
            shown = std::string(prompt.substr(0, label)) + "..." +
                    text.substr(text.size() - (room - label - 3));
            shown_length = static_cast<int>(room - label);
        }
    }
    write_text(screen, shown);
    const bool result = edit_line(screen, text, false, message_last_column, shown_length);
    restore_screen(screen, 2);
    park_cursor(screen);
    return result;
}

bool line_edit(Screen& screen, std::string& text, bool masked, int last_column) {
    return edit_line(screen, text, masked, last_column, static_cast<int>(text.size()));
}

void show_status(Screen& screen, std::string_view text) {
    blank_cells(screen, 2, 3, 77);
    write_centered(screen, 1, 80, 3, text);
    park_cursor(screen);
    // Progress texts come before long work: they are seen at once.
    screen.machine.show_now();
}

std::string shown_value(std::string_view value, int kind) {
    if (!value.empty()) return std::string(value);
    return kind == shown_none ? "None " : "Current ";
}

}  // namespace goby
