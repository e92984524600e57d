#include "structures/tree_browser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/headless_machine.h"
#include "screen/screen.h"
#include "support/keys.h"

namespace goby {
namespace {

using namespace test_keys;

// Entry 1 is the root, entry i > 1 is C:\Dnn\ (the names sort as they are numbered).
std::string entry(int i) {
    // Good for 1 to 99: entry(3) is C:\D03\, while a three-digit number would make 2 - n.size()
    // wrap round to a huge count.
    if (i == 1) return "C:\\";
    const std::string n = std::to_string(i);
    return "C:\\D" + std::string(2 - n.size(), '0') + n + "\\";
}

// Fills the vector directly, so the paths must be made in order and widest_path set by hand: 7
// characters for C:\D02\, 3 for the root alone.
Structure structure_of(int count) {
    Structure s;
    clear_structure(s, 'C');
    for (int i = 1; i <= count; ++i) s.directories.push_back(entry(i));
    s.widest_path = count > 1 ? 7 : 3;
    return s;
}

struct BrowserScreen {
    BrowserScreen() : screen(machine) {
        init_screen(screen);
        machine.set_text_mode();
    }

    std::string browse(Structure& structure, const std::vector<KeyPress>& keys) {
        for (const KeyPress& key : keys) machine.push_key(key);
        return browse_structure(screen, structure);
    }

    // Must stay declared before screen, which is constructed from it.
    HeadlessMachine machine;
    Screen screen;
};

// The entries on the page: the number of the first and of the last, 0 when empty.
std::pair<int, int> page_span(const Structure& s) {
    int first = 0, last = 0;
    for (int line = 1; line <= page_directory_lines; ++line) {
        const std::string& path = s.page_lines[static_cast<std::size_t>(line)].str();
        if (path.empty()) continue;
        for (int i = 1; i <= s.directory_count(); ++i) {
            if (entry(i) != path) continue;
            if (first == 0) first = i;
            EXPECT_EQ(i, first + line - 1) << "line " << line << " out of order";
            last = i;
        }
    }
    return {first, last};
}

TEST(TreeBrowser, Paging) {
    struct Case {
        int directories;
        std::vector<KeyPress> keys;  // before the Esc that ends the browse
        int first, last;             // the entries on the last page shown
    };
    // A page holds 15 entries. With 40 directories, PgUp on the first page counts back from entry
    // 16: step 15 reaches entry 1, step 16 the head, step 17 entry 40 and step 30 entry 27. From
    // the last page it counts from entry 1, so step 1 is the head, step 2 entry 40 and step 30
    // entry 12.
    const std::vector<Case> cases = {
        {10, {}, 1, 10},
        {10, {pgdn}, 1, 10},
        {10, {pgup}, 1, 10},
        {20, {pgdn}, 16, 20},
        {20, {pgdn, pgdn}, 1, 15},
        {20, {pgup}, 1, 15},
        {20, {pgdn, pgup}, 1, 15},
        {40, {pgup}, 27, 40},  // the 30 steps back from entry 16 pass through the head
        {30, {pgup}, 17, 30},  // 30 directories are enough to step back through
        {29, {pgup}, 1, 15},
        {40, {pgdn, pgdn}, 31, 40},
        {40, {pgdn, pgdn, pgup}, 12, 26},  // from the last page the cursor is the first entry
        {40, {end}, 31, 40},
        {40, {end, pgdn}, 1, 15},
        {45, {end}, 31, 45},  // a full last page
        {45, {end, pgdn}, 1, 15},
        {5, {end}, 1, 5},
        {40, {pgdn, home}, 1, 15},
        {40, {pgdn, left, right, {82, 0}, {83, 0}}, 16, 30},
    };
    for (const Case& c : cases) {
        BrowserScreen b;
        Structure s = structure_of(c.directories);
        std::vector<KeyPress> keys = c.keys;
        keys.push_back(esc);
        EXPECT_EQ(b.browse(s, keys), "");
        EXPECT_EQ(page_span(s), std::make_pair(c.first, c.last))
            << c.directories << " directories, " << c.keys.size() << " keys";
    }
}

TEST(TreeBrowser, EnterGivesThePathUnderTheBar) {
    struct Case {
        int directories;
        std::vector<KeyPress> keys;  // Enter follows
        std::string result;
    };
    const std::vector<Case> cases = {
        {10, {}, "C:\\"},
        {10, {down, down}, entry(3)},
        {10, {down, up, up}, "C:\\"},
        {10, std::vector<KeyPress>(12, down), ""},  // an empty line, as Esc
        {40, std::vector<KeyPress>(20, down), entry(15)},
        {40, {down, pgdn}, entry(16)},  // a new page puts the bar on line 1
        {40, {end, down, down}, entry(33)},
    };
    for (const Case& c : cases) {
        BrowserScreen b;
        Structure s = structure_of(c.directories);
        std::vector<KeyPress> keys = c.keys;
        keys.push_back(enter);
        EXPECT_EQ(b.browse(s, keys), c.result) << c.directories << " directories";
    }
}

TEST(TreeBrowser, BoxIsSizedToTheLongestPathAndTheScreenComesBack) {
    BrowserScreen b;
    write_at(b.screen, 1, 10, std::string(80, 'x'));
    Structure s = structure_of(20);
    b.machine.push_keys({down});
    EXPECT_THROW(browse_structure(b.screen, s), KeysExhausted);
    // The widest path has 7 characters, so the right border falls in column w + 1 = 30. Line n of
    // the page is on screen row n + 2.
    const int w = 7 + 22;
    EXPECT_EQ(b.machine.char_at(20, 2), 0xC9);
    EXPECT_EQ(b.machine.char_at(w + 1, 18), 0xBC);
    EXPECT_EQ(b.machine.attr_at(20, 2), colour_yellow);
    EXPECT_EQ(b.machine.row_text(3).substr(21, 8), "C:\\     ");
    EXPECT_EQ(b.machine.row_text(17).substr(21, 8), entry(15) + " ");
    EXPECT_EQ(b.machine.char_at(w + 2, 10), 'x');  // right of the box stays
    EXPECT_EQ(b.machine.attr_at(22, 4), 0x1F);     // the bar on line 2, columns 22..W-1
    EXPECT_EQ(b.machine.attr_at(w - 1, 4), 0x1F);
    EXPECT_EQ(b.machine.attr_at(w, 4), attr_normal);
    EXPECT_EQ(b.machine.attr_at(22, 3), attr_normal);

    BrowserScreen again;
    write_at(again.screen, 1, 10, std::string(80, 'x'));
    const VideoMemory before = again.machine.video();
    again.machine.push_keys({pgdn, down, esc});
    EXPECT_EQ(browse_structure(again.screen, s), "");
    EXPECT_EQ(again.machine.video(), before);
}

TEST(TreeBrowser, PathsPastFiftySevenCharactersShowTheirEndInAScreenWideBox) {
    BrowserScreen b;
    Structure s = structure_of(3);
    // 68 characters, 11 more than the row can show: three dots and the last 54 characters fill
    // columns 22 to 78.
    const std::string long_path = "C:\\" + std::string(60, 'L') + "\\END\\";
    s.directories.push_back(long_path);
    s.widest_path = static_cast<int>(long_path.size());
    b.machine.push_keys({down, down, down});
    EXPECT_THROW(browse_structure(b.screen, s), KeysExhausted);
    EXPECT_EQ(b.machine.char_at(80, 2), 0xBB);
    EXPECT_EQ(b.machine.char_at(80, 18), 0xBC);
    const std::string shown = b.machine.row_text(6).substr(21, 57);
    EXPECT_EQ(shown, "..." + long_path.substr(long_path.size() - 54));
    EXPECT_EQ(b.machine.attr_at(78, 6), 0x1F);
    EXPECT_EQ(b.machine.char_at(79, 6), ' ');

    b.machine.push_keys({enter});
    EXPECT_EQ(browse_structure(b.screen, s), "C:\\");
    b.machine.push_keys({down, down, down, enter});
    // Enter gives the stored path whole, not the shortened text on the row.
    EXPECT_EQ(browse_structure(b.screen, s), long_path);
}

// The bar shows where the user is; at every wait for a key the cursor is parked, so
// that a terminal hides it.
TEST(TreeBrowser, TheCursorIsParkedAtEveryWait) {
    for (const std::vector<KeyPress>& keys : std::vector<std::vector<KeyPress>>{
             {}, {down}, {down, up}, {pgdn}, {pgup}, {end}, {home}}) {
        BrowserScreen b;
        Structure s = structure_of(40);
        EXPECT_THROW(b.browse(s, keys), KeysExhausted);
        EXPECT_TRUE(b.machine.cursor_parked()) << keys.size();
    }
}

}  // namespace
}  // namespace goby
