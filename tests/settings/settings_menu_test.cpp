/*
 * Drives the settings menu by keystrokes and checks the drawn screen, the tones, the settings
 * record and the menu state. The fixture builds key sequences that carry the bar to a row, run
 * queues them for the menu, and helpers read text and bar position back from the video memory. To
 * look inside an open prompt a test lets the keys run out: KeysExhausted is thrown and the screen
 * stays as it was. Runs within one test share the record, the machine and its list of tones. The
 * last tests save and load configuration files from within the menu.
 */
#include "settings/settings_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "archiver/archiver_table.h"
#include "platform/terminal/headless_machine.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "settings/menu_bench.h"
#include "settings/settings_codec.h"
#include "settings/settings_screen.h"
#include "support/keys.h"

namespace goby {
namespace {

using namespace test_keys;

// The colour attribute of the bar; the tests find the bar by it, since the text under the bar does
// not change.
constexpr std::uint8_t bar = 0x1F;

struct MenuTest : testing::Test, test_menu::MenuBench {
    // The keys that bring the bar to a row of the right column.
    static std::vector<KeyPress> to_right_row(int row) {
        // F10 goes from the name area to row 1 of the left column and Right crosses over, so row 3
        // takes F10, Right, Down, Down. This holds only when the menu has just been opened, with
        // the bar in the name area.
        std::vector<KeyPress> keys{f(10), right};
        for (int i = 1; i < row; ++i) keys.push_back(down);
        return keys;
    }
    static std::vector<KeyPress> to_left_row(int row) {
        std::vector<KeyPress> keys{f(10)};
        for (int i = 1; i < row; ++i) keys.push_back(down);
        return keys;
    }
    static std::vector<KeyPress> then(std::vector<KeyPress> keys, std::vector<KeyPress> more) {
        keys.insert(keys.end(), more.begin(), more.end());
        return keys;
    }

    // Index 42 and 36 characters are columns 43 to 78, the same span the bar covers in this
    // column.
    std::string right_text(int row) const {
        return trimmed(machine.row_text(row + 6).substr(42, 36));
    }
    std::string left_text(int row) const {
        return trimmed(machine.row_text(row + 6).substr(2, 38));
    }
    // Strips the end only, so a text drawn too far to the right still fails the comparison.
    static std::string trimmed(std::string text) {
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }
    // A row between the frames, and the same with a text centred on it.
    std::string inside(int row) const { return machine.row_text(row).substr(1, 77); }
    static std::string centred(const std::string& text) {
        // The 77 characters are columns 2 to 78. A text of 21 characters starts at 40 - 10 - 2 =
        // 28, which is column 30 on the screen; integer division decides where odd lengths fall.
        std::string row(77, ' ');
        row.replace(static_cast<std::size_t>(40 - static_cast<int>(text.size()) / 2 - 2),
                    text.size(), text);
        return row;
    }
    // The bar stands over exactly left..right of the row.
    bool bar_on(int left, int right, int row) const {
        // Looks at both ends and at the cells just outside them, which catches a bar that is too
        // wide or too narrow; the cells between are not looked at.
        return machine.attr_at(left, row) == bar && machine.attr_at(right, row) == bar &&
               machine.attr_at(left - 1, row) != bar && machine.attr_at(right + 1, row) != bar;
    }
    // Counts screen rows with at least one bar cell, each row once. A result of 1 beside bar_on
    // shows that moving the bar left no old one behind.
    int bars_painted() const {
        int rows = 0;
        for (int row = 1; row <= screen_rows; ++row) {
            for (int x = 1; x <= screen_columns; ++x) {
                if (machine.attr_at(x, row) == bar) {
                    ++rows;
                    break;
                }
            }
        }
        return rows;
    }
    // The file lands in the scratch directory that is C: for the menu. The temporary stream closes
    // at the end of the statement, so the file is complete before the menu searches for it.
    void add_file(const std::string& name) const { std::ofstream(host(name)) << "x"; }
};

TEST_F(MenuTest, EscLeavesWithFalseAndF9AsksForTheRun) {
    // Each run opens with the bar in the name area again, even after a run that ended in a column;
    // the F10 at the head of to_left_row and to_right_row depends on that.
    EXPECT_FALSE(run({esc}));
    EXPECT_EQ(screen.last_key, key_esc);
    EXPECT_TRUE(run({f(9)}));
    // Other keys are ignored.
    EXPECT_FALSE(run({ch('a'), f(1), alt_f(3), ctrl_f(2), {15, 9}, esc}));
    EXPECT_TRUE(bar_on(2, 78, 3));
    EXPECT_EQ(bars_painted(), 1);
    EXPECT_EQ(machine.tones(), std::vector<Tone>{});
}

// Each text is what the row shows after one more Enter, in order, so the number of texts is also
// the number of presses. settings_after is judged after the last press.
struct RightCase {
    int archiver;
    int row;
    std::vector<std::string> texts;  // after each Enter; empty for a beep row
    std::function<bool(const Settings&)> settings_after;
};

// Each number of presses gets a fresh menu and the full key sequence from the start, so the texts
// in between are checked as well. ZIP's row 7 with six texts takes six menus, with one to six
// Enters.
TEST_F(MenuTest, RightColumnChangesEachRowOfEachArchiver) {
    auto any = [](const Settings&) { return true; };
    // Cycling rows list a full turn: ZIP's compression starts at method 1 and is back there after
    // four presses, and its sort order returns to 8 after six. Some rows must change two fields
    // together: ARC's List files sets option 18 and view_on, PAK's Verbose listing option 11 and
    // view_on, PAK's Move option 14 and move_mode, ZOO's Move option 18 and move_mode.
    const std::vector<RightCase> cases = {
        {archiver_zip,
         1,
         {"Compression: Shrink", "Compression: Implode ASCII", "Compression: Implode Binary",
          "Compression: Implode All"},
         [](const Settings& s) { return s.compression_method == 1; }},
        {archiver_zip, 2, {"Move: Update", "Move: Freshen", "Move: No"}, any},
        {archiver_zip, 3, {"View: Yes", "View: No"}, any},
        {archiver_zip,
         4,
         {"View info: Technical"},
         [](const Settings& s) { return !s.view_flag(1) && s.view_flag(2); }},
        {archiver_zip, 5, {"View comments: No"}, any},
        {archiver_zip, 6, {"View reverse: Yes"}, any},
        {archiver_zip,
         7,
         {"View sort: Percentage", "View sort: Size", "View sort: Date", "View sort: Extension",
          "View sort: Name", "View sort: ZIP order"},
         [](const Settings& s) { return view_sort_index(s) == 8; }},
        {archiver_zip, 8, {"Mask Hidden: Yes"}, [](const Settings& s) { return s.mask_attr[0]; }},
        {archiver_zip, 9, {"Mask System: Yes"}, any},
        {archiver_zip, 10, {"Mask Read-only: Yes", "Mask Read-only: No"}, any},
        {archiver_zip,
         11,
         {"Include Hidden: Yes"},
         [](const Settings& s) { return s.include_attr[0]; }},
        {archiver_zip,
         12,
         {"Include System: Yes"},
         [](const Settings& s) { return s.include_attr[1]; }},
        {archiver_arc,
         1,
         {"List files: Yes"},
         [](const Settings& s) { return s.view_on && s.option(18); }},
        {archiver_arc,
         1,
         {"List files: Yes", "List files: No"},
         [](const Settings& s) { return !s.view_on && !s.option(18); }},
        {archiver_arc, 2, {"Freshen files: Yes"}, [](const Settings& s) { return s.option(19); }},
        {archiver_arc,
         3,
         {"Copy file to standard output: Yes"},
         [](const Settings& s) { return s.option(20); }},
        {archiver_arc, 4, {}, any},
        {archiver_arc, 12, {}, any},
        {archiver_pak,
         1,
         {"Verbose listing: Yes"},
         [](const Settings& s) { return s.view_on && s.option(11); }},
        {archiver_pak, 2, {"With more: Yes"}, [](const Settings& s) { return s.option(12); }},
        {archiver_pak,
         4,
         {"Move: Yes"},
         [](const Settings& s) { return s.option(14) && s.move_mode == 1; }},
        {archiver_pak,
         4,
         {"Move: Yes", "Move: No"},
         [](const Settings& s) { return !s.option(14) && s.move_mode == 0; }},
        {archiver_pak, 7, {"Update: Yes"}, [](const Settings& s) { return s.option(17); }},
        {archiver_pak, 8, {}, any},
        {archiver_zoo,
         1,
         {"Move: Yes"},
         [](const Settings& s) { return s.option(18) && s.move_mode == 1; }},
        {archiver_zoo, 2, {}, any},
        {archiver_lzh, 1, {}, any},
        {archiver_lzh, 12, {}, any},
    };
    for (const RightCase& c : cases) {
        // A beep row has no texts but still needs one Enter to sound.
        const int presses = std::max<int>(1, static_cast<int>(c.texts.size()));
        for (int pressed = 1; pressed <= presses; ++pressed) {
            test_menu::MenuBench bench;
            bench.archiver_index = c.archiver;
            std::vector<KeyPress> keys = to_right_row(c.row);
            for (int i = 0; i < pressed; ++i) keys.push_back(enter);
            keys.push_back(esc);
            bench.run(keys);
            const HeadlessMachine& m = bench.machine;
            const Settings& record = bench.settings;
            const std::string label =
                "archiver " + std::to_string(c.archiver) + " row " + std::to_string(c.row);
            const std::string shown = trimmed(m.row_text(c.row + 6).substr(42, 36));
            if (c.texts.empty()) {
                EXPECT_EQ(shown, "") << label;
                EXPECT_EQ(m.tones(), (std::vector<Tone>{{600, 15, 0}})) << label;
            } else {
                EXPECT_EQ(shown, c.texts[static_cast<std::size_t>(pressed - 1)]) << label;
                EXPECT_EQ(m.tones(), std::vector<Tone>{}) << label;
            }
            // Enter redraws the row, so the bar must still cover it from column 43 to 78, on a
            // beep row as well.
            EXPECT_EQ(m.attr_at(43, c.row + 6), bar) << label;
            EXPECT_EQ(m.attr_at(78, c.row + 6), bar) << label;
            EXPECT_NE(m.attr_at(42, c.row + 6), bar) << label;
            if (pressed == presses) {
                EXPECT_TRUE(c.settings_after(record)) << label;
            }
        }
    }
}

TEST_F(MenuTest, RightColumnRowsPastTheTempPathDoNothing) {
    run(then(to_right_row(14), {esc}));
    // A copy taken with the bar on row 14. The next run goes down to 17, back up three rows to 14
    // and presses Enter there, so the two screens must read the same.
    const VideoMemory before = machine.video();
    run(then(to_right_row(17), {up, up, up, enter, esc}));
    for (int row = 1; row <= screen_rows; ++row) {
        EXPECT_EQ(machine.row_text(row), row_text_of(before, row)) << row;
    }
    // Row 14 is screen row 20. Unlike an empty row of an archiver, Enter here is silent.
    EXPECT_TRUE(bar_on(43, 78, 20));
    EXPECT_EQ(bars_painted(), 1);
    EXPECT_EQ(machine.tones(), std::vector<Tone>{});
}

TEST_F(MenuTest, LeftColumnSwitchesOptionsAndBeepsPastTheArchiversCount) {
    run(then(to_left_row(9), {enter, esc}));
    EXPECT_TRUE(settings.option(9));
    EXPECT_EQ(left_text(9), "Store pathnames: Yes");
    EXPECT_TRUE(bar_on(3, 38, 15));

    // The same record and machine go on under another archiver. PAK's left column ends at option
    // 10, so row 11 is blank, beeps and leaves option 11 alone, although the right column does use
    // that option.
    archiver_index = archiver_pak;
    run(then(to_left_row(11), {enter, esc}));
    EXPECT_FALSE(settings.option(11));
    EXPECT_EQ(left_text(11), "");
    EXPECT_EQ(machine.tones(), (std::vector<Tone>{{1000, 15, 0}}));

    archiver_index = archiver_lzh;
    run(then(to_left_row(15), {enter, esc}));
    EXPECT_FALSE(settings.option(15));
    // Tones add up over the runs: one from PAK's row 11 and one from this row.
    EXPECT_EQ(machine.tones().size(), 2u);

    // ARC's option 12 is no password: it simply switches.
    archiver_index = archiver_arc;
    run(then(to_left_row(12), {enter, esc}));
    EXPECT_TRUE(settings.option(12));
    EXPECT_EQ(left_text(12), "Convert entry to new packing met: Yes");
    EXPECT_TRUE(settings.password.empty());
}

TEST(SettingsMenu, EnterOnTheLastOptionOfEachArchiverSwitchesIt) {
    for (const int a : {archiver_zip, archiver_arc, archiver_pak, archiver_zoo, archiver_lzh}) {
        test_menu::MenuBench bench;
        bench.archiver_index = a;
        // The last row the column holds; the option is on first, as PAK's 10 is by default.
        const int last = std::min(option_count(a), option_rows);
        // Starting from on, Enter has to turn the option off. Had it started off, a row that
        // ignores Enter would pass the check below.
        bench.settings.option_on[static_cast<std::size_t>(last - 1)] = true;
        bench.run(MenuTest::then(MenuTest::to_left_row(last), {enter, esc}));
        EXPECT_FALSE(bench.settings.option(last)) << a;
        EXPECT_TRUE(bench.machine.tones().empty()) << a;
    }
}

TEST_F(MenuTest, PasswordPromptIsMaskedAndDecidesTheOption) {
    // Row 12 is the password under ZIP, the archiver the bench starts with. The sequence ends with
    // the prompt open, so each use adds the keys that follow.
    const std::vector<KeyPress> open_prompt = then(to_left_row(12), {enter});
    // While typing, the prompt shows asterisks only.
    for (const KeyPress& key : then(open_prompt, typed("secret"))) machine.push_key(key);
    EXPECT_THROW(run({}), KeysExhausted);
    // The fixed text takes 38 characters and the six asterisks end at 44, one for each letter
    // typed.
    EXPECT_EQ(machine.row_text(6).substr(1, 44), "Input password (up to 10 characters): ******");
    EXPECT_EQ(machine.row_text(6).find("secret"), std::string::npos);

    // Enter accepts the password and Esc then leaves the menu. Option 12 is not switched by the
    // key itself: a password that is not empty turns it on.
    run(then(then(open_prompt, typed("secret")), {enter, esc}));
    EXPECT_EQ(settings.password, "secret");
    EXPECT_TRUE(settings.option(12));
    EXPECT_EQ(left_text(12), "Password: Yes");
    EXPECT_EQ(machine.row_text(6).find("Input password"), std::string::npos);

    // The password set is shown again as asterisks.
    for (const KeyPress& key : open_prompt) machine.push_key(key);
    EXPECT_THROW(run({}), KeysExhausted);
    // The blank after the sixth asterisk shows that the mask is as long as the password and not
    // padded to ten.
    EXPECT_EQ(machine.row_text(6).substr(1, 45), "Input password (up to 10 characters): ****** ");
}

TEST_F(MenuTest, PasswordEscKeepsItAndEmptyLineClearsIt) {
    settings.password = "secret";
    settings.option_on[11] = true;
    // Esc closes the prompt without leaving the menu, which F9 then does. Option 12 stays on
    // because the password stays.
    run(then(to_left_row(12), {enter, esc, f(9)}));
    EXPECT_EQ(settings.password, "secret");
    EXPECT_TRUE(settings.option(12));
    EXPECT_EQ(left_text(12), "Password: Yes");

    // Enter at once counts as an empty line even though the prompt shows the current password as
    // asterisks, so it clears the password and turns option 12 off.
    EXPECT_TRUE(run(then(to_left_row(12), {enter, enter, f(9)})));
    EXPECT_TRUE(settings.password.empty());
    EXPECT_FALSE(settings.option(12));
    EXPECT_EQ(left_text(12), "Password: No");
}

TEST_F(MenuTest, BarMovesWithinItsAreaAndColumn) {
    // The name area: Up and Down over rows 1..3, no wrap; Left and Right do nothing.
    run({up, esc});
    EXPECT_TRUE(bar_on(2, 78, 3));
    run({down, down, down, down, left, right, esc});
    // Four Downs are one or two more than the area has rows below; the bar stops on the third row,
    // and Left and Right do not carry it into a column.
    EXPECT_TRUE(bar_on(2, 78, 5));
    EXPECT_EQ(bars_painted(), 1);

    // Left in the left column and Right in the right column keep the row.
    run(then(to_left_row(5), {left, esc}));
    EXPECT_TRUE(bar_on(3, 38, 11));
    EXPECT_EQ(bars_painted(), 1);
    run(then(to_right_row(5), {right, esc}));
    EXPECT_TRUE(bar_on(43, 78, 11));
    EXPECT_EQ(bars_painted(), 1);
    // Across the columns on the same row, clamped at both ends.
    run(then(to_right_row(5), {left, esc}));
    EXPECT_TRUE(bar_on(3, 38, 11));
    EXPECT_EQ(bars_painted(), 1);
    run({f(10), up, esc});
    EXPECT_TRUE(bar_on(3, 38, 7));
    // Down on row 17 stays there, and Right then keeps the row, which gives column 2, row 17, on
    // screen row 23.
    run(then(to_left_row(17), {down, right, esc}));
    EXPECT_TRUE(bar_on(43, 78, 23));
    EXPECT_EQ(bars_painted(), 1);
    EXPECT_EQ(state.menu.menu_column, 2);
    EXPECT_EQ(state.menu.menu_row, 17);
}

TEST_F(MenuTest, F10AlwaysGoesToTheFirstRowOfTheOtherArea) {
    run({down, down, f(10), esc});
    EXPECT_TRUE(bar_on(3, 38, 7));
    EXPECT_EQ(bars_painted(), 1);
    // menu_area is 0 while the bar is in the two columns and 1 in the name area. The state
    // outlives the run, so it can be read after Esc.
    EXPECT_EQ(state.menu.menu_area, 0);
    run(then(to_right_row(9), {f(10), esc}));
    EXPECT_TRUE(bar_on(2, 78, 3));
    EXPECT_EQ(bars_painted(), 1);
    EXPECT_EQ(state.menu.menu_area, 1);
    EXPECT_EQ(state.menu.menu_column, 1);
    EXPECT_EQ(state.menu.menu_row, 1);
    // The second F10 does not return to row 9 of the right column, where the bar came from, but to
    // row 1 of the left one.
    run(then(to_right_row(9), {f(10), f(10), esc}));
    EXPECT_TRUE(bar_on(3, 38, 7));
    EXPECT_EQ(state.menu.menu_column, 1);
}

TEST_F(MenuTest, ArchiveNameIsTypedOnItsRowAndShownAgain) {
    machine.push_key(enter);
    for (const KeyPress& key : typed("old.zip")) machine.push_key(key);
    EXPECT_THROW(run({}), KeysExhausted);
    // What is typed is shown as typed; the upper case comes when Enter stores the name, as
    // BACKUP.ZIP shows below.
    EXPECT_EQ(machine.row_text(3).substr(1, 20), " Zipfile: old.zip   ");

    run(then(then({enter}, typed("backup.zip")), {enter, esc}));
    EXPECT_EQ(settings.archive_name, "BACKUP.ZIP");
    EXPECT_EQ(inside(3), centred("Current ZIP file: BACKUP.ZIP"));
    EXPECT_TRUE(bar_on(2, 78, 3));

    // Esc keeps the name; Enter on an empty line clears it.
    run({enter, ch('x'), esc, esc});
    EXPECT_EQ(settings.archive_name, "BACKUP.ZIP");
    run({enter, enter, esc});
    EXPECT_TRUE(settings.archive_name.empty());
    EXPECT_EQ(inside(3), centred("Current ZIP file: None "));
}

TEST_F(MenuTest, NamesThatDoNotFitOrHoldABlankAreRefused) {
    struct Case {
        std::vector<KeyPress> to_row;
        std::string typed;
        std::string message;
        std::function<std::string(const Settings&)> field;
    };
    // One character more than the field holds: archive_name takes 30.
    const std::string long_archive(31, 'A');
    // 3 + 23 = 26 characters, one more than the 25 that temp_path takes.
    const std::string long_temp = "C:\\" + std::string(23, 'T');
    const std::vector<Case> cases = {
        {{},
         "a b.zip",
         "Blank in name: A B.ZIP",
         [](const Settings& s) { return s.archive_name.str(); }},
        {{},
         long_archive,
         "Name too long: " + long_archive,
         [](const Settings& s) { return s.archive_name.str(); }},
        {to_right_row(13), "c:\\my tmp", "Blank in name: C:\\MY TMP",
         [](const Settings& s) { return s.temp_path.str(); }},
        {to_right_row(13), long_temp, "Name too long: " + long_temp,
         [](const Settings& s) { return s.temp_path.str(); }},
        {{down},
         "my editor",
         "Blank in name: MY EDITOR",
         [](const Settings& s) { return s.editor_name.str(); }},
        {{down, down},
         "pk zip",
         "Blank in name: PK ZIP",
         [](const Settings& s) { return s.archiver_program.str(); }},
    };
    for (const Case& c : cases) {
        test_menu::MenuBench bench;
        const HeadlessMachine& m = bench.machine;
        Settings& record = bench.settings;
        record.archive_name = "OLD.ZIP";
        record.temp_path = "C:\\TMP";
        record.editor_name = "C:\\EDIT.COM";
        record.archiver_program = "C:\\PKZIP.EXE";
        const std::string before = c.field(record);
        // The shown value is replaced by the first character typed.
        EXPECT_FALSE(bench.run(then(then(then(c.to_row, {enter}), typed(c.typed)), {enter, esc})))
            << c.typed;
        // The false result above also shows that a refusal closes the prompt: with the prompt
        // still open, Esc would close just that, and the menu would run out of keys and throw.
        EXPECT_EQ(c.field(record), before) << c.typed;
        EXPECT_EQ(m.tones(), (std::vector<Tone>{{300, 50, 2000}})) << c.typed;
        ASSERT_FALSE(m.held_screens().empty()) << c.typed;
        // The message is gone when the run ends, so it is read from the last screen that was held
        // while it stood. It quotes the name in upper case, as it would have been stored.
        EXPECT_EQ(trimmed(row_text_of(m.held_screens().back(), 6).substr(1, 77)), c.message);
        EXPECT_EQ(m.row_text(6).find(c.message), std::string::npos) << "the message stays";
    }
}

TEST_F(MenuTest, EditorIsFoundOrStoredAsTypedAndNeverAsNone) {
    // Esc and Enter alone on an empty editor leave it empty.
    run({down, enter, esc, enter, enter, esc});
    // The second Enter opened the prompt again without a Down, as the bar stays on the editor row
    // when a prompt closes.
    EXPECT_TRUE(settings.editor_name.empty());
    EXPECT_TRUE(state.editor_global.empty());
    EXPECT_EQ(inside(4), centred("Editor name: None "));

    // With the file on C:, typing "edit" is enough: the search supplies both the directory and the
    // extension. The result goes to the record and to state.editor_global, which must stay equal.
    add_file("EDIT.COM");
    run(then(then({down, enter}, typed("edit")), {enter, esc}));
    EXPECT_EQ(settings.editor_name, "C:\\EDIT.COM");
    EXPECT_EQ(state.editor_global, "C:\\EDIT.COM");
    EXPECT_EQ(inside(4), centred("Editor name: C:\\EDIT.COM"));
    EXPECT_EQ(machine.tones(), std::vector<Tone>{});

    // Shown as the current value; a missing editor is reported and kept as typed.
    machine.push_keys({down, enter});
    EXPECT_THROW(run({}), KeysExhausted);
    EXPECT_EQ(machine.row_text(4).substr(2, 33), "Editor name: Current= C:\\EDIT.COM");
    run(then(then({down, enter}, typed("vi")), {enter, esc}));
    EXPECT_EQ(settings.editor_name, "VI");
    EXPECT_EQ(state.editor_global, "VI");
    // The tones were empty before, so this one belongs to the failed search for VI. The name is
    // stored all the same, where the archiver program would keep its old value.
    EXPECT_EQ(machine.tones(), (std::vector<Tone>{{1000, 15, 1000}}));

    // Enter on an empty line clears the editor although the prompt shows the current one.
    run({down, enter, enter, esc});
    EXPECT_TRUE(settings.editor_name.empty());
    EXPECT_TRUE(state.editor_global.empty());
}

TEST_F(MenuTest, ArchiverProgramIsFoundOrTheOldOneStays) {
    // A mask, not a file: the prompt offers it as it stands, without searching for a match.
    settings.archiver_program = "C:\\UTILS\\PKZ*.EXE";
    add_file("PKZIP.EXE");
    machine.push_keys({down, down, enter});
    EXPECT_THROW(run({}), KeysExhausted);
    EXPECT_EQ(machine.row_text(5).substr(2, 45), "Command for *.EXE: Default= C:\\UTILS\\PKZ*.EXE");

    run(then(then({down, down, enter}, typed("pkzip")), {enter, esc}));
    EXPECT_EQ(settings.archiver_program, "C:\\PKZIP.EXE");
    EXPECT_EQ(inside(5), centred("Command for *.EXE: C:\\PKZIP.EXE"));
    EXPECT_TRUE(bar_on(2, 78, 5));

    // A program that is not found is refused and the one stored before stays, so the record does
    // not take over a name that led to no file.
    run(then(then({down, down, enter}, typed("nosuch")), {enter, esc}));
    EXPECT_EQ(settings.archiver_program, "C:\\PKZIP.EXE");
    EXPECT_EQ(machine.tones(), (std::vector<Tone>{{1000, 15, 1000}}));
    EXPECT_EQ(trimmed(row_text_of(machine.held_screens().back(), 6).substr(1, 77)),
              "No files found with matching specs...NOSUCH");

    // Enter on an empty line and Esc keep it.
    run({down, down, enter, enter, down, down, enter, ch('x'), esc, esc});
    EXPECT_EQ(settings.archiver_program, "C:\\PKZIP.EXE");
}

TEST_F(MenuTest, TempPathIsAskedInTheMessageBox) {
    // The keys are pushed here and run gets none, so the throw comes with the prompt open on row 6
    // of the screen and not on the row of the path.
    for (const KeyPress& key : then(to_right_row(13), {enter})) machine.push_key(key);
    EXPECT_THROW(run({}), KeysExhausted);
    EXPECT_EQ(trimmed(machine.row_text(6).substr(1, 77)), "Input temporary ZIP file path:");

    run(then(then(then(to_right_row(13), {enter}), typed("d:\\tmp")), {enter, esc}));
    EXPECT_EQ(settings.temp_path, "D:\\TMP");
    EXPECT_EQ(right_text(13), "Path to temp: D:\\TMP");
    EXPECT_TRUE(bar_on(43, 78, 19));
    EXPECT_EQ(machine.row_text(6).find("Input temporary"), std::string::npos);

    run(then(to_right_row(13), {enter, ch('x'), esc, f(9)}));
    EXPECT_EQ(settings.temp_path, "D:\\TMP");
    // As with the other prompts, Enter on an empty line clears the value, while the Esc before it
    // kept it; the row then reads Current.
    EXPECT_TRUE(run(then(to_right_row(13), {enter, enter, f(9)})));
    EXPECT_TRUE(settings.temp_path.empty());
    EXPECT_EQ(right_text(13), "Path to temp: Current");
}

// "Path to temp: " takes 14 of the 36 columns and leaves 22 for the path. The first path has
// exactly 22 characters and is shown whole; one of 23 is shown as three dots and its last 19. The
// third has 25 and loses C:\ABC.
TEST_F(MenuTest, ALongTempPathShowsItsEndInsideTheFrame) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"C:\\" + std::string(19, 'T'), "C:\\" + std::string(19, 'T')},
        {"C:\\" + std::string(20, 'T'), "..." + std::string(19, 'T')},
        {"C:\\ABCDEFGHIJKLMNOPQRSTUV", "...DEFGHIJKLMNOPQRSTUV"}};
    for (const auto& [path, shown] : cases) {
        const auto check_rows = [&](const char* when) {
            EXPECT_EQ(right_text(13), "Path to temp: " + shown) << when;
            // The frame cell right of the row, the first cell of the next row and the text there
            // would be the first to be overwritten by a path that ran too far.
            EXPECT_EQ(machine.row_text(19)[78], '\xBA') << when;
            EXPECT_EQ(machine.row_text(20)[0], '\xBA') << when;
            EXPECT_EQ(right_text(14), "<F7> Load configuration") << when;
        };
        run(then(then(then(to_right_row(13), {enter}), typed(path)), {enter, esc}));
        // The shortening is for the screen alone; the record keeps the full path.
        EXPECT_EQ(settings.temp_path, path);
        check_rows("after the edit");
        // Opening the menu again draws the row from the record, a different occasion from the
        // redraw after the edit, and both must shorten alike.
        run({esc});
        check_rows("drawn afresh");
    }
}

TEST_F(MenuTest, EscInsideAnyPromptReturnsToTheMenu) {
    const std::vector<std::vector<KeyPress>> prompts = {{enter},
                                                        {down, enter},
                                                        {down, down, enter},
                                                        then(to_left_row(12), {enter}),
                                                        then(to_right_row(13), {enter})};
    for (const std::vector<KeyPress>& keys : prompts) {
        test_menu::MenuBench bench;
        // True can come only from the F9: had Esc left the menu from within the prompt, run would
        // have given false with F9 still queued.
        EXPECT_TRUE(bench.run(then(keys, {ch('q'), esc, f(9)}))) << keys.size();
    }
}

}  // namespace
}  // namespace goby

namespace goby {
namespace {

using namespace test_keys;

struct MenuConfigurationTest : MenuTest {
    // A record with a value in every field, under the archiver given.
    void fill(int archiver) {
        // Changes the archiver the menu runs under, not settings.archiver_index, which is set when
        // the configuration is saved. Option 12 is on to match the password, and the values differ
        // from the defaults in many fields so that a lost one shows.
        archiver_index = archiver;
        settings.option_on = {true,  false, true, false, false, false, false, false, true,  false,
                              false, true,  true, false, false, false, false, true,  false, true};
        settings.mask_attr = {true, false, true};
        settings.include_attr = {false, true};
        settings.editor_name = "C:\\EDIT.COM";
        settings.archiver_program = "C:\\PKZIP.EXE";
        settings.temp_path = "D:\\TMP";
        settings.output_path = "D:\\OUT\\";
        settings.archive_name = "BACKUP.ZIP";
        settings.compression_method = 3;
        settings.password = "secret";
        settings.view_on = true;
        settings.view_flags = {false, true, false, true, false, true, false, false, false, false};
        settings.move_mode = 2;
    }
    // Typing replaces the name the prompt offers. The sequence ends with the menu still open, so
    // the caller adds the Esc that leaves it.
    std::vector<KeyPress> save_as(const std::string& name) {
        return then(then({f(8)}, typed(name)), {enter});
    }
    std::vector<KeyPress> load(const std::string& name) {
        return then(then({f(7)}, typed(name)), {enter});
    }
    // Opened at its end, so the position is the length in bytes; a file that cannot be opened
    // counts as 0, the same as an empty one.
    std::uintmax_t file_size(const std::string& name) const {
        std::ifstream in(host(name), std::ios::binary | std::ios::ate);
        return in ? static_cast<std::uintmax_t>(in.tellg()) : 0;
    }
};

TEST_F(MenuConfigurationTest, F8ThenF7GivesBackTheRecordWithAnEmptyPassword) {
    fill(archiver_zip);
    // Copied before the save and with the password emptied, because the file does not carry it.
    Settings expected = settings;
    expected.password = "";
    run(then(save_as("mine"), {esc}));
    EXPECT_EQ(file_size("MINE.CFG"), settings_record_size);
    EXPECT_EQ(settings.password, "secret");  // the one in memory stays
    EXPECT_EQ(state.config_file_name, "MINE.CFG");

    // Back to defaults, so whatever the next run shows must have come out of the file.
    settings = Settings{};
    run(then(load("mine"), {esc}));
    // Comparing the encoded bytes covers all the fields at once, padding included.
    EXPECT_EQ(encode_settings(settings), encode_settings(expected));
    EXPECT_TRUE(settings.password.empty());
    EXPECT_TRUE(settings.option(12));  // the flag as saved
    EXPECT_EQ(state.editor_global, "C:\\EDIT.COM");
    // The screen shows what was loaded, the bar on the archive row again.
    EXPECT_EQ(inside(3), centred("Current ZIP file: BACKUP.ZIP"));
    EXPECT_EQ(right_text(1), "Compression: Implode ASCII");
    EXPECT_EQ(left_text(1), "Create/Edit File comments: Yes");
    EXPECT_TRUE(bar_on(2, 78, 3));
    EXPECT_EQ(bars_painted(), 1);
    EXPECT_EQ(machine.tones(), std::vector<Tone>{});
}

TEST_F(MenuConfigurationTest, ConfigurationSavedUnderArcBringsArcBack) {
    fill(archiver_arc);
    run(then(save_as("arc"), {esc}));
    // The menu opens under ZIP, and the load must switch it to ARC: the menu writes the loaded
    // archiver back to the bench's archiver_index and draws the title and the right column anew.
    archiver_index = archiver_zip;
    run(then(then({f(10), down, down}, load("arc")), {esc}));
    EXPECT_EQ(archiver_index, archiver_arc);
    EXPECT_EQ(inside(2), centred("Current ARC settings:"));
    EXPECT_EQ(right_text(1), "List files: Yes");
    // F7 was pressed on row 3 of the left column, yet after a successful load the bar starts over
    // on the archive row of the name area.
    EXPECT_EQ(state.menu.menu_area, 1);
    EXPECT_EQ(state.menu.menu_column, 1);
    EXPECT_EQ(state.menu.menu_row, 1);
    EXPECT_TRUE(bar_on(2, 78, 3));
    EXPECT_EQ(bars_painted(), 1);
}

TEST_F(MenuConfigurationTest, LoadThatReadsNothingSaysSoAndChangesNothing) {
    fill(archiver_zip);
    run({f(10), down, esc});
    // Taken with the bar on row 2 of the left column. The runs below go to the same row before F7,
    // so equal video memory means that text, colours and bar are all restored.
    const VideoMemory before = machine.video();
    const SettingsBytes record = encode_settings(settings);

    // Esc and an empty name ask nothing further.
    run({f(10), down, f(7), ch('x'), esc, f(7), enter, esc});
    EXPECT_TRUE(machine.video() == before);
    EXPECT_EQ(machine.tones(), std::vector<Tone>{});

    run(then(then({f(10), down}, load("nosuch")), {esc}));
    EXPECT_EQ(encode_settings(settings), record);
    EXPECT_EQ(archiver_index, archiver_zip);
    // A failed load, unlike a successful one, leaves the bar where F7 was pressed.
    EXPECT_TRUE(machine.video() == before);
    EXPECT_EQ(machine.tones(), (std::vector<Tone>{{250, 35, 1000}}));
    // The message stood on a held screen and was removed afterwards, so it is read from there and
    // not from the final screen.
    EXPECT_EQ(trimmed(row_text_of(machine.held_screens().back(), 6).substr(1, 77)),
              "Cannot open NOSUCH configuration file.");
}

TEST_F(MenuConfigurationTest, F7PromptAndEscInTheSavePromptStayInTheMenu) {
    machine.push_key(f(7));
    EXPECT_THROW(run({}), KeysExhausted);
    EXPECT_EQ(trimmed(machine.row_text(6).substr(1, 77)), "Config file:");
    // The true result shows that Esc closed the prompt and F9 was then read by the menu. This run
    // has to come before the one that accepts the offered name, since that one creates GOBY.CFG.
    EXPECT_TRUE(run({f(8), esc, f(9)}));
    EXPECT_FALSE(std::ifstream(host("GOBY.CFG")).good());
    EXPECT_TRUE(run({f(8), enter, f(9)}));
    EXPECT_EQ(file_size("GOBY.CFG"), settings_record_size);
}

}  // namespace
}  // namespace goby
