#include "archiver/run_program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/terminal/headless_machine.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "support/keys.h"

namespace goby {
namespace {

using Lines = std::vector<std::string>;

const std::string press_any = "Press any key to continue...";
constexpr Tone wait_tone{750, 15, 0};

// A main screen stand-in: header box, a text, the three panels and the bar on row 1.
void draw_main_like_screen(Screen& s) {
    draw_box(s, 1, 1, 80, 6, box_double, colour_red, colour_cyan);
    write_centered(s, 1, 80, 5, "Make/Update ZIP file: None ");
    for (const Rect& panel : panel_table) {
        draw_box(s, panel.left, panel.top, panel.right, panel.bottom, box_single, colour_light_blue,
                 colour_cyan);
    }
    move_bar(s, 0, 0, panel_table[0].left, panel_table[0].right, 8, 17, colour_yellow, colour_blue);
    park_cursor(s);
}

struct RunFrameTest : testing::Test {
    HeadlessMachine machine;
    Screen screen{machine};
    ArchiverState state;

    void SetUp() override {
        init_screen(screen);
        machine.set_text_mode();
        draw_main_like_screen(screen);
    }

    std::string host(const std::string& name) const { return machine.scratch_root() + "/" + name; }

    // A program on C: that writes its arguments, one per line, to NAME.args and
    // exits with the given status. An executable without a dot shows as NAME.EXE.
    void write_program(const std::string& name, int exit_status, bool executable = true) {
        std::ofstream script(host(name));
        script << "#!/bin/sh\n"
               << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << host(name) << ".args'\n"
               << "exit " << exit_status << "\n";
        script.close();
        chmod(host(name).c_str(), executable ? 0755 : 0644);
    }

    Lines recorded_arguments(const std::string& name) const {
        std::ifstream in(host(name) + ".args");
        Lines args;
        for (std::string line; std::getline(in, line);) args.push_back(line);
        return args;
    }
};

TEST_F(RunFrameTest, ProgramThatRunsGetsItsArgumentsAndOnlyOurWaitFollows) {
    write_program("arcx", 3);  // its own exit status is not a start error
    const VideoMemory before = machine.video();
    machine.push_key(test_keys::ch('q'));
    screen.last_key = 99;

    const int code = run_in_frame(screen, state, "C:\\ARCX.EXE", "a   -ex  NOSUCH.ZIP ",
                                  OutcomeOrder::error_then_empty, LevelOneRestore::by_command);

    EXPECT_EQ(code, 0);
    EXPECT_EQ(recorded_arguments("arcx"), (Lines{"a", "-ex", "NOSUCH.ZIP"}));
    EXPECT_EQ(machine.console_clears(), 1);
    EXPECT_EQ(machine.console_lines(), (Lines{"", press_any}));
    ASSERT_FALSE(machine.tones().empty());
    EXPECT_EQ(machine.tones().back(), wait_tone);
    EXPECT_EQ(state.pause_key, test_keys::ch('q').scan);
    EXPECT_EQ(screen.last_key, 0);
    EXPECT_FALSE(machine.in_console_mode());
    EXPECT_TRUE(machine.video() == before) << machine.screen_dump();
    EXPECT_EQ(machine.attr_at(2, 8), 0x1E);  // the bar came back with the rest
    EXPECT_EQ(machine.cursor_column(), 79);
    EXPECT_EQ(machine.cursor_row(), 25);
}

// A list line whose host name holds a line break is said to be left out, and why.
TEST_F(RunFrameTest, ANameAListFileCannotHandOnIsNamedAfterTheRun) {
    write_program("arcx", 0);
    std::ofstream(host("odd\nname.txt")) << "x";
    const std::string odd = machine.dos().dos_path(host("odd\nname.txt")).value_or("?");
    std::ofstream(host("LIST.MRK")) << odd << "\r\n";
    machine.push_key(test_keys::ch('q'));
    EXPECT_EQ(run_in_frame(screen, state, "C:\\ARCX.EXE", "a X.ZIP @LIST.MRK",
                           OutcomeOrder::error_then_empty, LevelOneRestore::by_command),
              0);
    EXPECT_EQ(machine.console_lines(),
              (Lines{odd + ": its host name holds a line break, which a list file cannot hand "
                           "on; left out",
                     "", press_any}));
    EXPECT_EQ(machine.dos().exit_status(), 1);
}

TEST_F(RunFrameTest, StartErrorsAreWrittenInTheOrderOfTheCommand) {
    write_program("plain.exe", 0, false);
    struct Case {
        const char* program;
        OutcomeOrder order;
        int code;
        Lines lines;
    };
    const Case cases[] = {
        {"C:\\GONE.EXE", OutcomeOrder::error_then_empty, 2, {"File not found", "", press_any}},
        {"C:\\GONE.EXE", OutcomeOrder::empty_then_error, 2, {"", "File not found", press_any}},
        {"C:\\PLAIN.EXE", OutcomeOrder::error_then_empty, 5, {"Access denied", "", press_any}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const VideoMemory before = machine.video();
        const std::size_t tones_before = machine.tones().size();
        machine.push_key(test_keys::esc);
        EXPECT_EQ(run_in_frame(screen, state, c.program, "x", c.order, LevelOneRestore::by_command),
                  c.code);
        EXPECT_EQ(machine.console_lines(), c.lines);
        ASSERT_EQ(machine.tones().size(), tones_before + 1);
        EXPECT_EQ(machine.tones().back(), wait_tone);
        EXPECT_EQ(state.pause_key, test_keys::esc.scan);
        EXPECT_TRUE(machine.video() == before);
        EXPECT_FALSE(machine.in_console_mode());
    }
}

TEST_F(RunFrameTest, CodesWithoutTextShowOnlyTheEmptyLineAndTheWait) {
    for (const int code : {0, 19, 255, -1}) {
        machine.enter_console_mode();
        machine.clear_window();
        machine.push_key(test_keys::enter);
        report_run(screen, state, code, OutcomeOrder::error_then_empty);
        EXPECT_EQ(machine.console_lines(), (Lines{"", press_any})) << code;
    }
}

TEST_F(RunFrameTest, CommandLineRunWritesOnlyTheErrorTextAndStaysOnTheConsole) {
    const std::size_t tones_before = machine.tones().size();
    EXPECT_EQ(run_in_frame(screen, state, "C:\\GONE.EXE", "", OutcomeOrder::error_only,
                           LevelOneRestore::by_caller),
              2);
    EXPECT_EQ(machine.console_lines(), (Lines{"File not found"}));
    EXPECT_EQ(machine.tones().size(), tones_before);  // no wait, so no key was read either
    EXPECT_TRUE(machine.in_console_mode());
}

TEST_F(RunFrameTest, LevelOneBelongsToTheCallerOrToTheCommand) {
    write_program("arcx", 0);
    const VideoMemory main_screen = machine.video();
    save_screen(screen, 1);  // as the function-key dispatch does
    write_at(screen, 3, 3, "Ready to begin ZIP File construction  <ESC>--EXITS");
    const VideoMemory with_prompt = machine.video();

    machine.push_key(test_keys::enter);
    run_in_frame(screen, state, "C:\\ARCX.EXE", "", OutcomeOrder::error_then_empty,
                 LevelOneRestore::by_caller);
    EXPECT_TRUE(machine.in_console_mode());  // the caller restores
    restore_after_run(screen);
    EXPECT_FALSE(machine.in_console_mode());
    EXPECT_TRUE(machine.video() == main_screen);

    write_at(screen, 3, 3, "Ready to begin ZIP File construction  <ESC>--EXITS");
    machine.push_key(test_keys::enter);
    run_in_frame(screen, state, "C:\\ARCX.EXE", "", OutcomeOrder::empty_then_error,
                 LevelOneRestore::by_command);
    EXPECT_FALSE(machine.in_console_mode());
    EXPECT_TRUE(machine.video() == with_prompt);  // saved by the command, as it stood
}

TEST_F(RunFrameTest, ParameterLineIsCutTo255) {
    write_program("arcx", 0);
    machine.push_key(test_keys::enter);
    run_in_frame(screen, state, "C:\\ARCX.EXE", std::string(300, 'x'),
                 OutcomeOrder::error_then_empty, LevelOneRestore::by_command);
    EXPECT_EQ(recorded_arguments("arcx"), (Lines{std::string(255, 'x')}));
}

TEST_F(RunFrameTest, PressAnyKeyWithAndWithoutItsTone) {
    machine.enter_console_mode();
    machine.push_keys({test_keys::f(1), test_keys::ch('y')});
    screen.last_key = 42;
    press_any_key(screen, state, false);
    EXPECT_TRUE(machine.tones().empty());
    EXPECT_EQ(state.pause_key, key_f1);
    EXPECT_EQ(screen.last_key, 0);

    press_any_key(screen, state, true);
    EXPECT_EQ(machine.tones(), (std::vector<Tone>{wait_tone}));
    EXPECT_EQ(state.pause_key, key_y);
    machine.write("!");  // no line end after the text
    EXPECT_EQ(machine.console_lines(), (Lines{press_any + press_any + "!"}));
}

TEST_F(RunFrameTest, PressAnyKeyWithoutATerminalReadsNothing) {
    machine.enter_console_mode();
    machine.set_terminal(false);
    machine.push_key(test_keys::ch('y'));
    press_any_key(screen, state, false);
    EXPECT_EQ(state.pause_key, key_esc);
    EXPECT_EQ(machine.read_key(), test_keys::ch('y'));  // still there
    EXPECT_EQ(machine.console_lines(), (Lines{press_any}));
}

TEST(SystemErrorText, EveryCodeOfTheTable) {
    const std::string_view texts[] = {"",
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
                                      "No more files to be found"};
    for (int code = 0; code <= 18; ++code) {
        EXPECT_EQ(system_error_text(code), texts[code]) << code;
    }
    for (const int code : {19, 29, 255, -1, 65535}) {
        EXPECT_TRUE(system_error_text(code).empty()) << code;
    }
}

}  // namespace
}  // namespace goby
