#include "screen/screen.h"

#include <gtest/gtest.h>

#include "platform/terminal/headless_machine.h"
#include "screen/dialog.h"
#include "screen/keyboard.h"
#include "support/keys.h"

namespace goby {
namespace {

struct ScreenTest : testing::Test {
    explicit ScreenTest(int mode = video_mode_colour) : machine(mode), screen(machine) {
        init_screen(screen);
        machine.set_text_mode();
    }
    HeadlessMachine machine;
    Screen screen;
};

struct MonoScreenTest : ScreenTest {
    MonoScreenTest() : ScreenTest(video_mode_mono) {}
};

TEST_F(ScreenTest, BarMovesWithinItsRowsAndNeverWraps) {
    struct Step {
        int key, current, count, expected;
    };
    const Step steps[] = {
        {key_up, 1, 17, 1}, {key_down, 17, 17, 17}, {key_down, 1, 1, 1}, {key_up, 1, 1, 1},
        {0, -5, 17, 5},     {key_down, 3, 17, 4},   {key_up, 3, 17, 2},  {key_left, 3, 17, 3},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(move_bar(screen, step.key, step.current, 1, 26, 8, step.count, colour_yellow,
                           colour_blue),
                  step.expected)
            << "key " << step.key << " from " << step.current;
    }
}

TEST_F(ScreenTest, BarPaintsOnlyTheInsideOfItsRow) {
    EXPECT_EQ(move_bar(screen, 0, 0, 1, 26, 8, 17, colour_yellow, colour_blue), 1);
    EXPECT_EQ(machine.attr_at(1, 8), attr_normal);
    EXPECT_EQ(machine.attr_at(2, 8), 0x1E);
    EXPECT_EQ(machine.attr_at(25, 8), 0x1E);
    EXPECT_EQ(machine.attr_at(26, 8), attr_normal);
    EXPECT_EQ(machine.attr_at(2, 9), attr_normal);

    EXPECT_EQ(move_bar(screen, key_down, 1, 1, 26, 8, 17, colour_yellow, colour_blue), 2);
    EXPECT_EQ(machine.attr_at(2, 8), attr_normal);
    EXPECT_EQ(machine.attr_at(2, 9), 0x1E);
    // Only attributes change: the text under the bar stays.
    EXPECT_EQ(machine.row_text(9), std::string(80, ' '));
}

TEST_F(MonoScreenTest, BarsAreBlackOnGreyAndFramesUseTheMonoColour) {
    move_bar(screen, 0, 0, 1, 26, 8, 17, colour_yellow, colour_blue);
    EXPECT_EQ(machine.attr_at(2, 8), 0x70);
    draw_box(screen, 1, 1, 80, 6, box_double, colour_red, colour_cyan);
    EXPECT_EQ(machine.attr_at(1, 1), colour_cyan);
    EXPECT_EQ(machine.attr_at(40, 6), colour_cyan);
}

TEST_F(ScreenTest, BoxesHaveTheirFrameCharactersAndColour) {
    machine.set_text_attr(0x17);
    draw_box(screen, 20, 10, 60, 13, box_double, colour_red, colour_cyan);
    EXPECT_EQ(machine.char_at(20, 10), 0xC9);
    EXPECT_EQ(machine.char_at(60, 10), 0xBB);
    EXPECT_EQ(machine.char_at(20, 13), 0xC8);
    EXPECT_EQ(machine.char_at(60, 13), 0xBC);
    EXPECT_EQ(machine.char_at(40, 10), 0xCD);
    EXPECT_EQ(machine.char_at(20, 11), 0xBA);
    EXPECT_EQ(machine.char_at(40, 11), ' ');
    EXPECT_EQ(machine.attr_at(40, 11), 0x14);  // background kept, foreground red
    EXPECT_EQ(machine.text_attr(), 0x17);

    draw_box(screen, 1, 7, 26, 25, box_single, colour_light_blue, colour_cyan);
    EXPECT_EQ(machine.char_at(1, 7), 0xDA);
    EXPECT_EQ(machine.char_at(26, 25), 0xD9);
    EXPECT_EQ(machine.char_at(10, 25), 0xC4);
    EXPECT_EQ(machine.char_at(26, 12), 0xB3);
    // Drawing on the bottom row does not scroll the screen.
    EXPECT_EQ(machine.char_at(60, 10), 0xBB);
}

TEST_F(ScreenTest, WriteCenteredPositions) {
    write_centered(screen, 1, 80, 3, "0123456789");
    EXPECT_EQ(machine.row_text(3).find('0'), 34u);  // column 35
    write_centered(screen, 20, 30, 4, std::string(20, 'x'));
    EXPECT_EQ(machine.row_text(4).find('x'), 19u);  // never left of `left`
    write_centered(screen, 60, 20, 5, "ab");        // reversed bounds: |right - left|
    EXPECT_EQ(machine.row_text(5).find('a'), 78u);
}

TEST_F(ScreenTest, ShowStatusLeavesNoRemnantOfALongerText) {
    show_status(screen, std::string(70, 'L'));
    show_status(screen, "short");
    const std::string row = machine.row_text(3);
    EXPECT_EQ(row.substr(1, 77).find('L'), std::string::npos);
    EXPECT_EQ(row.find("short"), 37u);
    EXPECT_EQ(machine.cursor_column(), 79);
    EXPECT_EQ(machine.cursor_row(), 25);
}

TEST_F(ScreenTest, SaveAndRestoreBringBackEveryCellButNotTheCursor) {
    draw_box(screen, 1, 1, 80, 6, box_double, colour_red, colour_cyan);
    write_at(screen, 5, 3, "hello");
    const VideoMemory before = machine.video();
    save_screen(screen, 2);
    draw_box(screen, 1, 5, 79, 7, box_double, colour_red, colour_cyan);
    write_at(screen, 2, 6, "message");
    restore_screen(screen, 2);
    EXPECT_EQ(machine.video(), before);
    EXPECT_EQ(machine.cursor_column(), 9);
    EXPECT_EQ(machine.cursor_row(), 6);
}

TEST(ScreenBeforeInit, SaveAndRestoreDoNothing) {
    HeadlessMachine machine;
    Screen screen(machine);
    machine.set_text_mode();
    save_screen(screen, 1);
    write_at(screen, 1, 1, "x");
    restore_screen(screen, 1);
    EXPECT_EQ(machine.char_at(1, 1), 'x');
}

TEST_F(ScreenTest, BlankCellsKeepsAttributesAndClearPanelsKeepsFrames) {
    machine.set_text_attr(0x1F);
    write_at(screen, 1, 2, "abcdef");
    blank_cells(screen, 2, 2, 3);
    EXPECT_EQ(machine.row_text(2).substr(0, 6), "a   ef");
    EXPECT_EQ(machine.attr_at(3, 2), 0x1F);
    blank_cells(screen, 1, 2, 0);
    EXPECT_EQ(machine.char_at(1, 2), 'a');

    for (const Rect& p : panel_table) {
        draw_box(screen, p.left, p.top, p.right, p.bottom, box_single, colour_light_blue,
                 colour_cyan);
        write_at(screen, p.left + 5, 8, "NAME.TXT");
    }
    clear_panels(screen);
    EXPECT_EQ(machine.row_text(8).find("NAME"), std::string::npos);
    EXPECT_EQ(machine.char_at(27, 8), 0xB3);
    EXPECT_EQ(machine.char_at(53, 7), 0xDA);
}

TEST_F(ScreenTest, KeysCarryTheirCharacterAndTonesTheirTiming) {
    machine.push_keys({test_keys::ch('y'), test_keys::ch('Y'), test_keys::f(1)});
    get_key(screen);
    EXPECT_EQ(screen.last_key, key_y);
    EXPECT_EQ(screen.last_char, 'y');
    get_key(screen);
    EXPECT_EQ(screen.last_key, key_y);
    EXPECT_EQ(screen.last_char, 'Y');
    get_key(screen);
    EXPECT_EQ(screen.last_key, key_f1);
    EXPECT_EQ(screen.last_char, 0);
    beep(screen, 1000, 25, 1000);
    EXPECT_EQ(machine.tones(), (std::vector<Tone>{{1000, 25, 1000}}));
}

TEST(KeySets, TestTheLowByteOfTheCode) {
    EXPECT_TRUE(cursor_pad_keys.contains(74));
    EXPECT_TRUE(cursor_pad_keys.contains(0x0100 + 80));
    EXPECT_FALSE(cursor_pad_keys.contains(68));
    EXPECT_TRUE(alt_digit_keys.contains(129));
    EXPECT_FALSE(function_keys.contains(69));
}

TEST(ShownValue, EmptyValuesShowByKind) {
    EXPECT_EQ(shown_value("", shown_none), "None ");
    EXPECT_EQ(shown_value("", shown_current), "Current ");
    EXPECT_EQ(shown_value("A.ZIP", shown_current), "A.ZIP");
}

}  // namespace
}  // namespace goby
