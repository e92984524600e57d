#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace goby {

struct Screen;

inline constexpr int shown_none = 0;     // an empty value shows as "None "
inline constexpr int shown_current = 1;  // an empty value shows as "Current "

// The red strip over rows 5..7, the screen under it saved in level 2; the cursor
// waits at column 2 of row 6. The caller takes it away with restore_screen(2).
void open_message_box(Screen& screen);
// A message as it fits on the box's one row: a longer one keeps its start and its
// end (the label and the end of the name it reports) around "...".
std::string fitted_message(std::string_view text);
// A message that needs no answer, held by the tone and its pause, then taken away.
void show_message(Screen& screen, std::string_view text, int frequency_hz, int duration_ms,
                  int pause_ms);
// Whether a typed or found name may be stored in a field of that capacity. A name that
// does not fit is refused, never cut (a cut name names another file), and one with a
// blank would split a program's parameter line: "Name too long: " or "Blank in name: "
// and the name in the message box, held by the tone.
bool name_accepted(Screen& screen, std::string_view name, std::size_t capacity);
// "Name too long: " and the name in the message box, as name_accepted refuses one.
void show_name_too_long(Screen& screen, std::string_view name);
// "Command line too long" in the message box: a parameter line past 255 runs nothing.
void show_line_too_long(Screen& screen);

// The last column inside the message box, and of the rows that are edited in place.
inline constexpr int message_last_column = 78;

// The prompt in the message box and the line editor after it; the result of line_edit.
bool prompt_input(Screen& screen, std::string_view prompt, std::string& text);
// Edits text, which is shown just before the cursor. Enter stores the line and gives
// true when it is not empty; Esc and the cursor-pad keys keep text as it was and give
// false. last_key holds the key that ended it. Masked shows asterisks. The line stays
// on its row up to last_column; a longer one shows its end, with "..." in front.
bool line_edit(Screen& screen, std::string& text, bool masked = false,
               int last_column = message_last_column);
// Blanks the status line (row 3, columns 2..78) and writes text centred on it.
void show_status(Screen& screen, std::string_view text);
std::string shown_value(std::string_view value, int kind);

}  // namespace goby
