/*
 * Checks the ZIP settings menu from two sides: what it changes on the main screen, and whether F9
 * inside it runs the same archiver command as F9 outside. The first tests start the whole program
 * with start_up. The later one sets up the screen and settings itself and enters main_loop
 * directly, with a small script as archiver that logs its arguments. Comparing two such logs shows
 * whether both routes build the same command line.
 */
#include "shell/settings_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/scratch_dos.h"
#include "platform/terminal/headless_machine.h"
#include "shell/goby.h"
#include "shell/main_loop.h"
#include "shell/main_screen.h"
#include "shell/start_up.h"
#include "support/keys.h"

namespace goby {
namespace {

using namespace test_keys;

// The main screen as the program shows it before any key.
VideoMemory main_screen() {
    HeadlessMachine fresh;
    Goby goby{fresh};
    EXPECT_THROW(start_up(goby), KeysExhausted);
    return fresh.video();
}

TEST(SettingsCommand, F3ShowsTheMenuAndEscBringsTheMainScreenBack) {
    HeadlessMachine machine;
    Goby goby{machine};
    machine.push_keys({f(3)});
    EXPECT_THROW(start_up(goby), KeysExhausted);
    EXPECT_NE(machine.row_text(2).find("Current ZIP settings:"), std::string::npos);

    HeadlessMachine again;
    Goby back{again};
    // The option bar starts on option 1, so one Down and Enter switch on option 2. The change must
    // survive Esc, which only closes the menu.
    again.push_keys({f(3), f(10), down, enter, esc});
    EXPECT_THROW(start_up(back), KeysExhausted);
    EXPECT_TRUE(back.settings.option(2));
    EXPECT_EQ(again.video(), main_screen());
    EXPECT_EQ(back.screen.last_key, 0);
}

TEST(SettingsCommand, ArchiveNameSetInTheMenuShowsOnTheMainScreen) {
    HeadlessMachine machine;
    Goby goby{machine};
    machine.push_keys({alt_f(3), ch('4'), f(3), enter});
    for (const KeyPress& key : typed("old.zoo")) machine.push_key(key);
    machine.push_keys({enter, esc});
    EXPECT_THROW(start_up(goby), KeysExhausted);
    EXPECT_EQ(goby.settings.archive_name, "OLD.ZOO");
    // The line is centred: OLD.ZOO makes it two characters longer than "None " does, so it starts
    // at 25 where the shorter text starts at 26.
    EXPECT_EQ(machine.row_text(5).find("Make/Update ZOO file: OLD.ZOO"), 25u);
    EXPECT_NE(machine.row_text(2).find("<F3>   Zip settings"), std::string::npos);
}

TEST(SettingsCommand, F3ChosenFromTheFunctionKeyListOpensTheMenu) {
    HeadlessMachine machine;
    Goby goby{machine};
    machine.push_keys({f(1), down, down, enter});
    EXPECT_THROW(start_up(goby), KeysExhausted);
    EXPECT_NE(machine.row_text(2).find("Current ZIP settings:"), std::string::npos);
}

// An archiver that writes its arguments, one a line, into REC.LOG beside it.
constexpr const char* recorder = R"(#!/bin/sh
for a in "$@"; do printf '%s\n' "$a" >> "$(dirname "$0")/rec.log"; done
)";

// Sessions made in one test share this drive, and with it the recorder and its log. That lets the
// arguments of two separate runs be compared.
struct MenuRunTest : testing::Test {
    ScratchDos scratch;
    Dos dos{
        DosSetup{{{'C', scratch.root()}}, "", {}, {"GOBY_NO_PATHCONV=1", "PATH=/usr/bin:/bin"}}};

    MenuRunTest() {
        // The host file has no extension, yet the sessions name it C:\REC.EXE. A stream creates it
        // without the execute bit, hence the chmod.
        const std::string program = scratch.root() + "/rec";
        std::ofstream(program) << recorder;
        chmod(program.c_str(), 0755);
    }

    // A session on the main screen with the recorder as its archiver.
    struct Session {
        // Does by hand what the main loop needs on screen instead of calling start_up, so the
        // settings assigned here are the ones in force. The machine is declared before goby
        // because goby is constructed from it.
        explicit Session(Dos& dos) : machine(dos), goby(machine) {
            goby.settings.archiver_program = "C:\\REC.EXE";
            goby.settings.archive_name = "BACKUP.ZIP";
            init_screen(goby.screen);
            machine.set_text_mode();
            draw_main_screen(goby);
        }
        // Can be called repeatedly on one session: the loop is entered again with the state and
        // screen left by the previous call.
        void keys(std::initializer_list<KeyPress> ks) {
            machine.push_keys(ks);
            EXPECT_THROW(main_loop(goby), KeysExhausted);
        }
        HeadlessMachine machine;
        Goby goby;
    };

    // Removes the log after reading it, because the recorder appends and a second run would
    // otherwise include the first one's arguments. With no log file the result is empty, which
    // means that nothing ran.
    std::vector<std::string> take_log() {
        const std::string name = scratch.root() + "/rec.log";
        std::ifstream in(name);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        std::remove(name.c_str());
        return lines;
    }
};

TEST_F(MenuRunTest, MenusF9BuildsAndRunsAsTheMainScreensF9) {
    Session direct(dos);
    // Index 8 is option 9, as the array counts from 0. The menu session reaches the same option
    // with eight Downs from option 1.
    direct.goby.settings.option_on[8] = true;  // "Store pathnames"
    direct.keys({f(9), enter, enter});
    const std::vector<std::string> expected = take_log();
    // Without this, two runs that never started the archiver would compare as equal.
    ASSERT_FALSE(expected.empty());

    Session menu(dos);
    const VideoMemory before = menu.machine.video();
    menu.keys(
        {f(3), f(10), down, down, down, down, down, down, down, down, enter, f(9), enter, enter});
    EXPECT_EQ(take_log(), expected);
    EXPECT_TRUE(menu.machine.video() == before) << menu.machine.screen_dump();
    EXPECT_FALSE(menu.machine.in_console_mode());

    // Esc at the start question, and Esc in the menu, run nothing.
    menu.keys({f(3), f(9), esc, f(3), esc});
    // The previous take_log deleted the file, so an empty result here proves that neither Esc let
    // the archiver start.
    EXPECT_TRUE(take_log().empty());
    EXPECT_TRUE(menu.machine.video() == before);
}

}  // namespace
}  // namespace goby
