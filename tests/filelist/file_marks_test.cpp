// Marks belong to files: two files of one name in two directories, marked, unmarked and
// listed through the whole program.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filelist/file_list.h"
#include "filelist/file_view.h"
#include "shell/scratch_session.h"
#include "support/keys.h"

namespace goby {
namespace {

using namespace test_keys;

// C:\README.TXT (10 bytes), C:\SUB\OTHER.TXT (5) and C:\SUB\README.TXT (25). Structures
// are off, so F4 asks for a path.
struct TwoReadmes : ScratchSession {
    TwoReadmes() : ScratchSession({}, {}, Drives::c_only) {
        write_host("README.TXT", std::string(10, 'x'));
        write_host("SUB/OTHER.TXT", std::string(5, 'x'));
        write_host("SUB/README.TXT", std::string(25, 'x'));
        goby.structures.structures_on = false;
    }

    std::vector<std::string> marks() const {
        std::vector<std::string> out;
        for (int i = 0; i < goby.files.marks.mark_count; ++i) {
            const MarkEntry& e = goby.files.marks.entries[static_cast<std::size_t>(i)];
            out.push_back(e.directory.str() + e.name.str());
        }
        return out;
    }
    bool indicator_on_row(int row) const { return machine.char_at(2, row) == mark_indicator; }
    std::string row(int number) const { return machine.row_text(number); }
};

std::vector<KeyPress> then(std::vector<KeyPress> keys, const std::vector<KeyPress>& more) {
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
}

// Enter on C:\README.TXT, then SUB's by Alt-F5, then C:\SUB shown: OTHER.TXT on row 8,
// README.TXT on row 9, the bar on row 8.
std::vector<KeyPress> both_marked_sub_shown() {
    std::vector<KeyPress> keys{enter, alt_f(5)};
    keys = then(keys, typed("SUB\\README.TXT"));
    keys = then(keys, {enter, ch('x'), f(4)});
    keys = then(keys, typed("C:\\SUB"));
    return then(keys, {enter});
}

TEST(FileMarks, EachFileOfANameIsMarkedShownAndUnmarkedAlone) {
    TwoReadmes both;
    both.run(both_marked_sub_shown());
    EXPECT_EQ(both.marks(), (std::vector<std::string>{"C:\\README.TXT", "SUB\\README.TXT"}));
    EXPECT_EQ(both.goby.files.marked_bytes, 35);
    EXPECT_FALSE(both.indicator_on_row(8));
    EXPECT_TRUE(both.indicator_on_row(9));

    // Enter on SUB's README.TXT takes SUB's mark; C:\'s stays.
    TwoReadmes one;
    one.run(then(both_marked_sub_shown(), {down, enter}));
    EXPECT_EQ(one.marks(), (std::vector<std::string>{"C:\\README.TXT"}));
    EXPECT_EQ(one.goby.files.marked_bytes, 10);
    EXPECT_FALSE(one.indicator_on_row(9));

    // A second Enter marks SUB's once again; F7 lists each file once.
    TwoReadmes again;
    again.run(then(both_marked_sub_shown(), {down, enter, up, enter, f(7)}));
    EXPECT_EQ(again.marks(), (std::vector<std::string>{"C:\\README.TXT", "C:\\SUB\\README.TXT"}));
    EXPECT_EQ(again.row(4).substr(2, 18), "C:\\README.TXT     ");
    EXPECT_EQ(again.row(5).substr(2, 18), "C:\\SUB\\README.TXT ");
    EXPECT_EQ(again.row(6).substr(2, 18), std::string(18, ' '));

    // The totals of Alt-F1 count each file once.
    TwoReadmes totals;
    totals.run(then(both_marked_sub_shown(), {down, enter, up, enter, up, alt_f(1)}));
    const std::string screen = totals.machine.screen_dump();
    EXPECT_NE(screen.find("Total bytes to ZIP = 35 bytes"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Total files to ZIP = 2"), std::string::npos) << screen;
}

// Only C:\README.TXT is marked: SUB's README.TXT shows unmarked, and Alt-F6 there
// finds nothing to take and leaves C:\'s mark.
TEST(FileMarks, AnotherDirectorysMarkOfTheNameIsNeitherShownNorTaken) {
    std::vector<KeyPress> keys{enter, f(4)};
    keys = then(keys, typed("C:\\SUB"));
    keys.push_back(enter);
    TwoReadmes shown;
    shown.run(keys);
    EXPECT_FALSE(shown.indicator_on_row(9));
    EXPECT_EQ(shown.goby.files.list.ordering[1].marked, 0);

    TwoReadmes unmarked;
    unmarked.run(then(keys, {alt_f(6), enter}));
    EXPECT_NE(unmarked.row(11).find("Total files found: 0"), std::string::npos)
        << unmarked.machine.screen_dump();
    EXPECT_EQ(unmarked.marks(), (std::vector<std::string>{"C:\\README.TXT"}));
    EXPECT_EQ(unmarked.goby.files.marked_bytes, 10);

    // Alt-F6 in C:\SUB after both were marked takes SUB's files only.
    TwoReadmes both;
    both.run(then(both_marked_sub_shown(), {alt_f(6), enter, ch('x')}));
    EXPECT_EQ(both.marks(), (std::vector<std::string>{"C:\\README.TXT"}));
    EXPECT_EQ(both.goby.files.marked_bytes, 10);
    EXPECT_FALSE(both.indicator_on_row(9));
}

}  // namespace
}  // namespace goby
