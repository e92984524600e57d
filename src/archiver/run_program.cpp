#include "archiver/run_program.h"

#include <array>

#include "platform/dos/dos.h"
#include "platform/text.h"
#include "screen/keyboard.h"
#include "screen/screen.h"

namespace goby {

namespace {

// The operating system's codes; "enviroment" is the system's own spelling.
constexpr std::array<std::string_view, 19> error_texts = {
    "",
    "Invalid function",
    "File not found",
    "Path not found",
    "No handle available",
    "Access denied",
    "Invalid handle",
    "Memory control blocks destroyed",
    "Insufficient memory",
    "Invalid memory block address",
    "Invalid DOS enviroment",
    "Invalid format",
    "Invalid access code",
    "Invalid data",
    "Unknown",
    "Invalid drive speci"  // one text in two literals
    "fication",
    "Attempt to remove current directory",
    "Not same device",
    "No more files to be found",
};

// A code without a text, 0 among them, writes nothing at all, not even a line end, so a good start
// adds no stray line.
void write_error_line(Screen& screen, int error_code) {
    const std::string_view text = system_error_text(error_code);
    if (!text.empty()) write_line(screen, text);
}

}  // namespace

int run_program(Screen& screen, std::string_view program, std::string_view parameter_line,
                ListMasks masks) {
    Dos& dos = screen.machine.dos();
    const int code = dos.exec(program, cut(parameter_line), masks,
                              [&screen](std::string_view line) { write_line(screen, line); });
    for (const std::string& name : dos.names_not_handed_on())
        write_line(screen, name +
                               ": its host name holds a line break, which a list file "
                               "cannot hand on; left out");
    return code;
}

std::string_view system_error_text(int error_code) {
    // Both ends are tested before the cast, which would turn -1 into a huge index. With 19
    // entries, 18 still gives a text and 19 gives none.
    if (error_code < 0 || error_code >= static_cast<int>(error_texts.size())) return {};
    return error_texts[static_cast<std::size_t>(error_code)];
}

void write_line(Screen& screen, std::string_view text) {
    screen.machine.write(text);
    screen.machine.write_line_end();
}

void press_any_key(Screen& screen, ArchiverState& state, bool tone) {
    if (tone) beep(screen, 750, 15, 0);
    screen.machine.write("Press any key to continue...");
    // With no one at a terminal the wait ends at once, as at the end of the input.
    state.pause_key = screen.machine.has_terminal() ? read_key(screen) : end_of_input_key.scan;
    screen.last_key = 0;
}

void clear_console(Machine& machine) {
    if (machine.has_terminal()) machine.clear_window();
}

void clear_for_run(Screen& screen) {
    Machine& machine = screen.machine;
    machine.enter_console_mode();
    clear_console(machine);
}

void report_run(Screen& screen, ArchiverState& state, int error_code, OutcomeOrder order) {
    switch (order) {
        case OutcomeOrder::error_then_empty:
            write_error_line(screen, error_code);
            write_line(screen, "");
            break;
        case OutcomeOrder::empty_then_error:
            write_line(screen, "");
            write_error_line(screen, error_code);
            break;
        // Returning here, not breaking, is what skips the key wait below.
        case OutcomeOrder::error_only:
            write_error_line(screen, error_code);
            return;
    }
    press_any_key(screen, state, true);
}

void restore_after_run(Screen& screen) {
    restore_screen(screen, 1);
    screen.machine.enter_full_screen();
    park_cursor(screen);
}

int run_in_frame(Screen& screen, ArchiverState& state, std::string_view program,
                 std::string_view parameter_line, OutcomeOrder order, LevelOneRestore restore) {
    const bool own_level_one = restore == LevelOneRestore::by_command;
    // The save must come before clear_for_run wipes the display, and the restore waits until
    // report_run has had its key, so the program's output can be read first. With by_caller the
    // console is still in place on return.
    if (own_level_one) save_screen(screen, 1);
    clear_for_run(screen);
    const int error_code = run_program(screen, program, parameter_line);
    report_run(screen, state, error_code, order);
    if (own_level_one) restore_after_run(screen);
    return error_code;
}

}  // namespace goby
