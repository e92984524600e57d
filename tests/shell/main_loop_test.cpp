/*
 * Checks the main screen, the exit question and the archive format menu by starting GOBY on a
 * headless machine and reading its text, colours and tones. Keys are queued before start_up; when
 * they run out the machine throws KeysExhausted, so the screen can be read just as the program
 * waits for input. Only a confirmed exit makes start_up return. Tests about restored screens
 * compare the whole video memory with that of a second machine started without keys.
 */
#include "shell/main_loop.h"

#include <gtest/gtest.h>

#include "platform/terminal/headless_machine.h"
#include "shell/goby.h"
#include "shell/start_up.h"
#include "support/keys.h"

namespace goby {
namespace {

using namespace test_keys;

struct MainLoopTest : testing::Test {
    HeadlessMachine machine;
    Goby goby{machine};

    // For key sequences that end the program. If the keys run out first, KeysExhausted leaves this
    // method and fails the test, so tests that stop midway call start_up themselves.
    int run(std::initializer_list<KeyPress> keys) {
        machine.push_keys(keys);
        return start_up(goby);
    }
};

TEST_F(MainLoopTest, MainScreenHasEveryTextAtItsPlace) {
    // The Esc leaves the exit question on screen. Its box starts at column 20 of row 10, so the
    // rows and cells checked here still show the main screen.
    machine.push_keys({esc});
    EXPECT_THROW(start_up(goby), KeysExhausted);
    EXPECT_EQ(machine.row_text(2).find("<F1>  Help Menu"), 5u);
    EXPECT_EQ(machine.row_text(2).find("<F2>   Sort by extension"), 26u);
    EXPECT_EQ(machine.row_text(2).find("<F3>   Zip settings"), 56u);
    EXPECT_EQ(machine.row_text(3).find("Arrows-highlight  <Return>-mark  <F9> Execute "), 16u);
    EXPECT_EQ(machine.row_text(4).find("Current path: C:\\"), 11u);
    EXPECT_EQ(machine.row_text(4).find("Files found:  "), 51u);
    EXPECT_EQ(machine.row_text(5).find("Make/Update ZIP file: None "), 26u);
    EXPECT_EQ(machine.attr_at(1, 1), colour_red);
    EXPECT_EQ(machine.attr_at(1, 7), colour_light_blue);
    EXPECT_EQ(machine.attr_at(79, 25), colour_light_blue);
    EXPECT_EQ(machine.attr_at(2, 8), 0x1E);  // the bar on row 1 of panel 1
    EXPECT_EQ(machine.attr_at(26, 8), colour_light_blue);
}

TEST_F(MainLoopTest, ExitQuestionAnswersYesOnlyForY) {
    machine.push_keys({esc});
    // The exception is just the way the run stops while the question is open; the assertions after
    // it read the box from the machine.
    try {
        start_up(goby);
    } catch (const KeysExhausted&) {
    }
    EXPECT_EQ(machine.row_text(11).find("Do you wish to exit?"), 29u);
    EXPECT_EQ(machine.row_text(12).find("<Y>es/<N>o"), 34u);
    EXPECT_EQ(machine.char_at(20, 10), 0xC9);
    EXPECT_EQ(machine.attr_at(20, 10), colour_red);
}

TEST_F(MainLoopTest, AnyOtherAnswerBringsTheScreenBackCellForCell) {
    // Each answer gets its own machine and program, so nothing left by one can hide a fault in the
    // next. A second Esc counts as an answer too and does not exit.
    for (const KeyPress answer : {ch('n'), ch('N'), esc, enter, f(1), ch('t')}) {
        HeadlessMachine m;
        Goby g{m};
        m.push_keys({esc, answer});
        EXPECT_THROW(start_up(g), KeysExhausted);
        // What is shown now is the main screen as it was before the question.
        HeadlessMachine fresh;
        Goby fresh_goby{fresh};
        EXPECT_THROW(start_up(fresh_goby), KeysExhausted);
        EXPECT_EQ(m.video(), fresh.video()) << "answer " << int(answer.scan);
    }
}

TEST_F(MainLoopTest, YesClearsTheScreenAndLeavesExactlyTheBanner) {
    // Here start_up returns normally with 0, since Y ends the loop before another key is needed.
    EXPECT_EQ(run({esc, ch('Y')}), 0);
    EXPECT_TRUE(machine.in_console_mode());
    EXPECT_EQ(machine.console_lines(),
              (std::vector<std::string>{"", "GOBY Ver. 2.02--Menu Front End for PKZIP"}));
    EXPECT_GE(machine.console_clears(), 2);  // at start and on the way out
}

TEST_F(MainLoopTest, CommandKeysClickAndKeysOutsideTheGroupsAreIgnored) {
    HeadlessMachine quiet;
    Goby quiet_goby{quiet};
    EXPECT_THROW(start_up(quiet_goby), KeysExhausted);

    // These keys must leave no trace on the screen, in the tones or in last_key, so the comparison
    // with the quiet machine covers them together with the refused Ctrl-F10.
    machine.push_keys({ch('a'), ch('7'), {15, 9}, {0, 0}});
    // No archiver program found for PKZ*.EXE: the default mask is refused.
    machine.push_keys({ctrl_f(10)});
    EXPECT_THROW(start_up(goby), KeysExhausted);
    EXPECT_EQ(machine.video(), quiet.video());
    // After the tone of the empty directory at start, one click per command key.
    const std::vector<Tone> expected{{300, 0, 1500}, {1500, 15, 0}, {1500, 15, 2000}};
    EXPECT_EQ(machine.tones(), expected);
    EXPECT_EQ(goby.screen.last_key, 0);
}

}  // namespace
}  // namespace goby

namespace goby {
namespace {

using namespace test_keys;

// Adds to the fixture a way to stop with the menu still open. Call keys once per program, because
// it runs start_up from the beginning; a test that needs a second run builds its own machine and
// Goby.
struct FormatChoiceTest : MainLoopTest {
    // Runs the keys, then reads the screen while the program waits for the next key.
    void keys(std::initializer_list<KeyPress> ks) {
        machine.push_keys(ks);
        EXPECT_THROW(start_up(goby), KeysExhausted);
    }
};

TEST_F(FormatChoiceTest, ChoosingLzhNamesItInTheArchiveLine) {
    keys({alt_f(3), down, down, down, down, down, enter});
    EXPECT_EQ(goby.archiver_index, 5);
    EXPECT_EQ(machine.row_text(5).find("Make/Update LZH file: None "), 26u);
    // The menu title must be gone from row 10 once a choice has been made.
    EXPECT_EQ(machine.row_text(10).find("Archive format:"), std::string::npos);
}

TEST_F(FormatChoiceTest, MenuShowsTheFormatsWithTheBarOnTheCurrentOne) {
    // Set before start_up, which keeps it. The bar is on row 10 plus the index: format 4 is on row
    // 14, while format 1 on row 11 has the normal colour.
    goby.archiver_index = 4;
    keys({alt_f(3)});
    EXPECT_NE(machine.row_text(9).find("Archive format:"), std::string::npos);
    EXPECT_NE(machine.row_text(11).find("1   ZIP"), std::string::npos);
    EXPECT_NE(machine.row_text(15).find("5   LZH"), std::string::npos);
    EXPECT_EQ(machine.attr_at(40, 14), 0x1F);
    EXPECT_EQ(machine.attr_at(40, 11), attr_normal);
}

TEST_F(FormatChoiceTest, DigitChoosesAndEscKeepsTheFormat) {
    // A digit chooses at once, with no Enter after it.
    keys({alt_f(3), ch('3')});
    EXPECT_EQ(goby.archiver_index, 3);
    EXPECT_EQ(machine.row_text(5).find("Make/Update PAK file: None "), 26u);

    HeadlessMachine other;
    Goby g{other};
    // Down moves only the bar. Esc then drops that move, so the index is still 1 and the screen
    // matches one on which the menu was never opened.
    other.push_keys({alt_f(3), down, esc});
    EXPECT_THROW(start_up(g), KeysExhausted);
    EXPECT_EQ(g.archiver_index, 1);
    HeadlessMachine fresh;
    Goby fresh_goby{fresh};
    EXPECT_THROW(start_up(fresh_goby), KeysExhausted);
    EXPECT_EQ(other.video(), fresh.video());
}

}  // namespace
}  // namespace goby
