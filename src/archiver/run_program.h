#pragma once

#include <string_view>

#include "archiver/archiver_state.h"
#include "platform/dos/dos.h"

namespace goby {

class Machine;
struct Screen;

// Starts the program (a DOS full name) with the parameter line, cut to 255, and
// waits for its end. Gives the start error, 0 when it ran; its exit code is not used.
// masks says how the masks of the lists it is handed reach it.
int run_program(Screen& screen, std::string_view program, std::string_view parameter_line,
                ListMasks masks = ListMasks::expanded);

// The text of a DOS error code; empty for 0 and for any code outside 1..18.
std::string_view system_error_text(int error_code);

// Writes the text at the cursor and ends the line.
void write_line(Screen& screen, std::string_view text);

// With tone, 750 Hz for 15 ms first; then "Press any key to continue..." at the
// cursor and one key, whose scan code is kept in pause_key; last_key becomes 0.
// Without a terminal nothing is read and pause_key is Esc, the end of the input.
void press_any_key(Screen& screen, ArchiverState& state, bool tone);

// The frame of a run. Each command that runs a program writes its outcome in its own
// order; the command-line run writes only the error text and neither waits nor returns.
enum class OutcomeOrder { error_then_empty, empty_then_error, error_only };
// Who saves level 1 before the run and restores it after: the function-key dispatch
// (by_caller) or the command itself (by_command).
enum class LevelOneRestore { by_caller, by_command };

// Clears the plain screen. Without a terminal the output is a file or a pipe, where a
// clear would only put control bytes, so nothing is done.
void clear_console(Machine& machine);
// The console, cleared, with the cursor at the top left: the program's own screen.
void clear_for_run(Screen& screen);
// The outcome below what the program left: the error text on its own line when it has
// one and the empty line in the given order, then press_any_key with its tone.
void report_run(Screen& screen, ArchiverState& state, int error_code, OutcomeOrder order);
// Level 1 back in full-screen mode and the cursor parked; the screen is as it was.
void restore_after_run(Screen& screen);

// The whole frame around one run; gives the start error.
int run_in_frame(Screen& screen, ArchiverState& state, std::string_view program,
                 std::string_view parameter_line, OutcomeOrder order, LevelOneRestore restore);

}  // namespace goby
