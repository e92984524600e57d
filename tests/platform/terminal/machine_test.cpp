#include <gtest/gtest.h>

#include "platform/terminal/headless_machine.h"

namespace goby {
namespace {

TEST(Machine, WriteWrapsAtTheWindowEdgeAndScrollsAtItsBottom) {
    HeadlessMachine m;
    m.set_text_mode();
    m.set_window(10, 5, 14, 6);
    m.set_text_attr(0x1E);
    m.write("ABCDEFGHIJKLM");
    // Five columns wide, two rows high: the first row scrolled away.
    EXPECT_EQ(m.row_text(5).substr(9, 5), "FGHIJ");
    EXPECT_EQ(m.row_text(6).substr(9, 5), "KLM  ");
    EXPECT_EQ(m.attr_at(12, 6), 0x1E);
    EXPECT_EQ(m.row_text(4).substr(9, 5), "     ");
    EXPECT_EQ(m.where_x(), 4);
    EXPECT_EQ(m.where_y(), 2);
}

TEST(Machine, GotoOutsideTheWindowIsIgnored) {
    HeadlessMachine m;
    m.set_text_mode();
    m.set_window(10, 5, 20, 10);
    m.goto_xy(3, 2);
    m.goto_xy(12, 1);
    m.goto_xy(1, 7);
    EXPECT_EQ(m.cursor_column(), 12);
    EXPECT_EQ(m.cursor_row(), 6);
}

TEST(Machine, ClearWindowUsesTheCurrentAttributeAndLeavesTheRest) {
    HeadlessMachine m;
    m.set_text_mode();
    m.write("XXXXXXXXXX");
    m.set_window(3, 1, 5, 2);
    m.set_text_attr(0x40);
    m.clear_window();
    EXPECT_EQ(m.row_text(1).substr(0, 10), "XX   XXXXX");
    EXPECT_EQ(m.attr_at(4, 2), 0x40);
    EXPECT_EQ(m.attr_at(6, 2), 0x07);
}

TEST(Machine, ConsoleModeKeepsLinesUntilCleared) {
    HeadlessMachine m;
    m.write("first");
    m.write_line_end();
    m.write("");
    m.write_line_end();
    m.write("Press any key");
    EXPECT_EQ(m.console_lines(), (std::vector<std::string>{"first", "", "Press any key"}));
    m.clear_window();
    EXPECT_TRUE(m.console_lines().empty());
    EXPECT_EQ(m.console_clears(), 1);
}

TEST(Machine, TonesRecordFrequencyDurationAndThePauseAfter) {
    HeadlessMachine m;
    m.tone_on(1500);
    m.delay(15);
    m.tone_off();
    m.delay(2000);
    m.tone_on(300);
    m.tone_off();
    m.delay(1500);
    EXPECT_EQ(m.tones(), (std::vector<Tone>{{1500, 15, 2000}, {300, 0, 1500}}));
    EXPECT_EQ(m.now_ms(), 3515);
}

TEST(Machine, RunningOutOfKeysFailsWithTheScreen) {
    HeadlessMachine m;
    m.set_text_mode();
    m.write("where we stood");
    m.push_key({28, 13});
    EXPECT_EQ(m.read_key(), (KeyPress{28, 13}));
    try {
        m.read_key();
        FAIL() << "no exception";
    } catch (const KeysExhausted& e) {
        EXPECT_NE(std::string(e.what()).find("where we stood"), std::string::npos);
    }
}

}  // namespace
TEST(Machine, TakeEscTakesTheFirstEscAloneWithoutWaiting) {
    HeadlessMachine m;
    EXPECT_FALSE(m.take_esc());  // no script needed: nothing is waited for
    m.push_keys({{30, 'a'}, {1, 27}, {48, 'b'}, {1, 27}});
    EXPECT_TRUE(m.take_esc());
    EXPECT_EQ(m.keys_left(), 3u);
    EXPECT_EQ(m.read_key(), (KeyPress{30, 'a'}));
    EXPECT_TRUE(m.take_esc());
    EXPECT_FALSE(m.take_esc());
    EXPECT_EQ(m.read_key(), (KeyPress{48, 'b'}));
}

}  // namespace goby
