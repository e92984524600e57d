/*
 * Tests the window that lists the function keys, first alone and then through the whole program.
 * The window returns the code of the chosen key, or 0 for Esc. The dispatch test checks that this
 * code runs the same command as the key itself and that the main screen is restored afterwards. A
 * KeysExhausted exception marks the point where the queued keys are used up and the screen can be
 * examined.
 */
#include "shell/function_keys.h"

#include <gtest/gtest.h>

#include "platform/terminal/headless_machine.h"
#include "screen/screen.h"
#include "shell/goby.h"
#include "shell/start_up.h"
#include "support/keys.h"

namespace goby {
namespace {

using namespace test_keys;

struct FunctionKeysTest : testing::Test {
    FunctionKeysTest() {
        init_screen(screen);
        machine.set_text_mode();
    }
    // Returns the chosen code, or throws KeysExhausted if the keys end while the window is still
    // open.
    int choose(std::initializer_list<KeyPress> keys) {
        machine.push_keys(keys);
        return show_function_keys(screen);
    }
    HeadlessMachine machine;
    // Declared after machine because it is built from it, and members are initialised in order of
    // declaration.
    Screen screen{machine};
};

TEST_F(FunctionKeysTest, GivesTheCodeOfTheKeyChosen) {
    struct Case {
        const char* what;
        // Case must stay a plain aggregate. With a constructor, the array behind this list would
        // be gone before the loop reads it.
        std::initializer_list<KeyPress> keys;
        int code;
    };
    const Case cases[] = {
        {"Enter at once is F1 itself", {enter}, 59},
        {"page 2, line 3 is Alt-F3", {pgdn, down, down, enter}, 106},
        {"page 3, line 10 is Ctrl-F10",
         {pgdn, pgdn, down, down, down, down, down, down, down, down, down, down, enter},
         103},
        {"F9 pressed in the window", {f(9)}, 67},
        {"Alt-F5 pressed in the window", {alt_f(5)}, 108},
        {"Ctrl-F2 does not end it", {ctrl_f(2), enter}, 59},
        {"Esc gives 0", {esc}, 0},
        {"letters are only read", {ch('x'), down, enter}, 60},
        {"PgUp on page 1 stays on page 1", {pgup, enter}, 59},
    };
    for (const Case& c : cases) {
        // A new machine for each case keeps unread keys and the screen of one case out of the
        // next.
        HeadlessMachine m;
        Screen s{m};
        init_screen(s);
        m.set_text_mode();
        m.push_keys(c.keys);
        EXPECT_EQ(show_function_keys(s), c.code) << c.what;
    }
}

TEST_F(FunctionKeysTest, PagesStopAtThreeWithTheBarOnTheFirstLine) {
    // The third PgDn has no page to go to. The two Downs before it show that a page change puts
    // the bar back on the first line.
    EXPECT_THROW(choose({down, down, pgdn, pgdn, pgdn}), KeysExhausted);
    EXPECT_EQ(machine.row_text(9).find("<CTRL><F1>  Archive help line"), 22u);
    EXPECT_EQ(machine.row_text(18).find("<CTRL><F10> View archive"), 22u);
    EXPECT_EQ(machine.attr_at(22, 9), 0x1F);
    EXPECT_EQ(machine.attr_at(22, 10), attr_normal);
    EXPECT_EQ(machine.attr_at(21, 9), attr_normal);
    EXPECT_NE(machine.row_text(6).find("Function keys:  "), std::string::npos);
    EXPECT_EQ(machine.char_at(20, 5), 0xC9);
    EXPECT_EQ(machine.attr_at(20, 5), colour_blue);
}

TEST(FunctionKeyDispatch, TheChosenCommandRunsAndTheMainScreenComesBack) {
    HeadlessMachine fresh;
    Goby fresh_goby{fresh};
    // This start without keys gives the reference screen for the comparisons of video memory
    // below.
    EXPECT_THROW(start_up(fresh_goby), KeysExhausted);

    HeadlessMachine m;
    Goby g{m};
    m.push_keys({f(1), pgdn, down, down, enter, down, enter});  // Alt-F3, then ARC
    EXPECT_THROW(start_up(g), KeysExhausted);
    EXPECT_EQ(g.archiver_index, 2);
    EXPECT_EQ(m.row_text(5).find("Make/Update ARC file: None "), 26u);
    // The empty directory's tone at start; clicks: F1, then the Alt-F3 it chose.
    EXPECT_EQ(m.tones(), (std::vector<Tone>{{300, 0, 1500}, {1500, 15, 0}, {1500, 15, 0}}));

    // F2 chosen from the list leaves its new order on the screen.
    HeadlessMachine sorted;
    Goby sorted_goby{sorted};
    sorted.push_keys({f(1), down, enter});
    EXPECT_THROW(start_up(sorted_goby), KeysExhausted);
    EXPECT_EQ(sorted_goby.files.sort_order, 2);
    EXPECT_NE(sorted.row_text(2).find("<F2>   Sort by name"), std::string::npos);
    // Row 9 held the first line of the window, so finding no key label there shows that the window
    // was removed.
    EXPECT_EQ(sorted.row_text(9).find("<F"), std::string::npos);

    // A Ctrl command chosen from page 3 gets its own click: Ctrl-F10, which refuses the
    // default archiver mask (no PKZ*.EXE is found) and leaves the screen as it was.
    HeadlessMachine ctrl;
    Goby ctrl_goby{ctrl};
    ctrl.push_keys({f(1), pgdn, pgdn, down, down, down, down, down, down, down, down, down, enter});
    EXPECT_THROW(start_up(ctrl_goby), KeysExhausted);
    // This is one tone more than in the Alt-F3 run, and the last has 2000 as its third value where
    // plain clicks have 0.
    EXPECT_EQ(ctrl.tones().size(), 4u);
    EXPECT_EQ(ctrl.tones().back(), (Tone{1500, 15, 2000}));
    // Comparing all of video memory covers colours as well as text, so a cell that was not
    // restored fails the test.
    EXPECT_EQ(ctrl.video(), fresh.video());
    EXPECT_EQ(ctrl_goby.screen.last_key, 0);

    HeadlessMachine esc_machine;
    Goby esc_goby{esc_machine};
    // Esc is pressed on page 2 to show that the main screen also comes back after paging, with no
    // command run.
    esc_machine.push_keys({f(1), pgdn, esc});
    EXPECT_THROW(start_up(esc_goby), KeysExhausted);
    EXPECT_EQ(esc_machine.video(), fresh.video());
}

}  // namespace
}  // namespace goby
