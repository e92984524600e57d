#include "filelist/change_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "filelist/file_view.h"
#include "lists/list_file.h"
#include "names/host_tree.h"
#include "platform/terminal/headless_machine.h"
#include "shell/goby.h"
#include "shell/start_up.h"
#include "support/host_files.h"
#include "support/keys.h"

namespace goby {
namespace {

using namespace test_keys;
using test_trees::HostTree;

// 60 characters with its final "\".
const std::string long_path =
    "C:\\LONGDIR1\\LONGDIR2\\LONGDIR3\\LONGDIR4\\LONGDIR5\\LONGDIR6\\AB\\";

// A session over C: and A:, each a small host tree; structures start switched off
// unless a test wants the browser.
struct Session {
    // The trees are declared before dos, so their roots exist when dos is built from them; the
    // files are added afterwards, before a test starts the program.
    explicit Session(bool structures_on = false)
        : dos(DosSetup{{{'C', c_tree.root()}, {'A', a_tree.root()}}, c_tree.root(), {}, {}}) {
        for (const char* f : {"A.TXT", "ROOT.TXT", "DOS/A.TXT", "DOS/B.TXT", "EMPTY/SUB/X.TXT",
                              "LONGDIR1/LONGDIR2/LONGDIR3/LONGDIR4/LONGDIR5/LONGDIR6/AB/F.TXT"})
            c_tree.file(f);
        a_tree.file("ON_A.TXT");
        goby.structures.structures_on = structures_on;
    }

    // All keys are queued before start_up is entered. KeysExhausted is the expected way out, so a
    // session that ends by itself fails here.
    void run(const std::vector<KeyPress>& keys) {
        for (const KeyPress& k : keys) machine.push_key(k);
        EXPECT_THROW(start_up(goby), KeysExhausted);
    }

    // F4, the path typed, Enter, with keys before and after.
    void change_to(std::string_view path, std::vector<KeyPress> before = {},
                   const std::vector<KeyPress>& after = {}) {
        // The by-value before vector grows into the whole key sequence, with F4, the path and
        // Enter between the caller's two parts.
        before.push_back(f(4));
        for (const KeyPress& k : typed(path)) before.push_back(k);
        before.push_back(enter);
        before.insert(before.end(), after.begin(), after.end());
        run(before);
    }

    // Panel row 1 is screen row 8, hence 7 + row. The string counts from 0, so substr(5, 12) takes
    // columns 6 to 17, and the name ends at the first space.
    std::string name_at(int row) const {
        const std::string text = machine.row_text(7 + row).substr(5, 12);
        return text.substr(0, text.find(' '));
    }

    // Gives the offset in the first held screen that has the text on that row. Offsets count from
    // 0, so a result of 1 means column 2; npos means no held screen had it.
    std::size_t held_at(int row, std::string_view text) const {
        for (const VideoMemory& v : machine.held_screens()) {
            const std::size_t at = row_text_of(v, row).find(text);
            if (at != std::string::npos) return at;
        }
        return std::string::npos;
    }

    // Declaration order is construction order: dos needs the trees, machine needs dos and goby
    // needs machine. Moving one up would hand its user an object not yet built.
    HostTree c_tree, a_tree;
    Dos dos;
    HeadlessMachine machine{dos};
    Goby goby{machine};
};

TEST(ChangeDirectory, TypedPaths) {
    struct Case {
        std::string typed;
        std::string path;        // current_path afterwards
        std::string first_file;  // on row 1 of panel 1
        int files;
    };
    const std::vector<Case> cases = {
        {"C:\\DOS\\", "C:\\DOS\\", "A.TXT", 2},
        {"c:\\dos", "C:\\DOS\\", "A.TXT", 2},
        {"A:", "A:\\", "ON_A.TXT", 1},
        {"a:\\", "A:\\", "ON_A.TXT", 1},
        {"\\", "\\", "A.TXT", 2},      // the root of the current drive
        {"DOS", "DOS\\", "A.TXT", 2},  // relative to the start directory
    };
    for (const Case& c : cases) {
        Session s;
        // Right is pressed before F4, so the checks on panel 1, row 1 and the two attributes show
        // where the bar starts after a change, not merely after start-up.
        s.change_to(c.typed, {right});
        EXPECT_EQ(s.goby.current_path, c.path) << c.typed;
        EXPECT_EQ(s.name_at(1), c.first_file) << c.typed;
        EXPECT_EQ(s.goby.files.files_found, c.files) << c.typed;
        // Centred between columns 1 and 40.
        const std::size_t column = 20 - (14 + c.path.size()) / 2;
        EXPECT_EQ(s.machine.row_text(4).find("Current path: " + c.path), column - 1) << c.typed;
        EXPECT_EQ(s.goby.files.current_panel, 1);
        EXPECT_EQ(s.goby.files.bar_row, 1);
        EXPECT_EQ(s.machine.attr_at(2, 8), 0x1E) << c.typed;
        EXPECT_EQ(s.machine.attr_at(28, 8), attr_normal) << c.typed;
        EXPECT_EQ(s.machine.row_text(3).find("Arrows-highlight  <Return>-mark  <F9> Execute "),
                  16u);
    }
}

TEST(ChangeDirectory, APathNotFoundLeavesEverythingAsItWas) {
    for (const std::string typed : {"C:\\NOWHERE", "C:\\*", "C:\\DOS\\*.TXT"}) {
        Session s;
        s.change_to(typed, {enter, down});
        // The control session gets the same later keys without the F4. Equal video memory then
        // shows that the refused path left no trace, and that Enter and Down still work from the
        // old bar position.
        Session before;
        before.run({enter, down});
        EXPECT_EQ(s.machine.video(), before.machine.video()) << typed;
        EXPECT_EQ(s.goby.current_path, "C:\\");
        EXPECT_EQ(s.goby.files.bar_row, 3);
        EXPECT_EQ(s.goby.files.list.directory, "C:\\");
        EXPECT_EQ(s.held_at(6, "Path " + typed + " not found!!"), 1u) << typed;
        EXPECT_EQ(s.machine.tones(), (std::vector<Tone>{{1500, 15, 0}, {500, 0, 1540}}));
    }
}

TEST(ChangeDirectory, NoAnswerOrABlankChangesNothing) {
    // The three answers are Esc at once, Enter with nothing typed, and a letter followed by Up
    // instead of Enter.
    for (const std::vector<KeyPress>& answer :
         {std::vector<KeyPress>{esc}, {enter}, {ch('D'), up}}) {
        Session s;
        std::vector<KeyPress> keys{f(4)};
        keys.insert(keys.end(), answer.begin(), answer.end());
        s.run(keys);
        EXPECT_EQ(s.goby.current_path, "C:\\");
        EXPECT_EQ(s.name_at(1), "A.TXT");
    }
    Session blank;
    // The directory is really made, so the message is about the blank and not about a missing
    // path.
    blank.c_tree.dir("MY DIR");
    blank.change_to("C:\\MY DIR");
    EXPECT_EQ(blank.held_at(6, "Blank in name: C:\\MY DIR"), 1u);
    EXPECT_EQ(blank.goby.current_path, "C:\\");
}

TEST(ChangeDirectory, ADirectoryWithoutFilesIsTakenWithEmptyPanels) {
    Session s;
    // EMPTY holds only a subdirectory. The message appears, yet unlike a path not found the new
    // path is kept and the count becomes 0.
    s.change_to("C:\\EMPTY");
    EXPECT_EQ(s.held_at(6, "No files found with matching specs..."), 1u);
    EXPECT_EQ(s.machine.tones(), (std::vector<Tone>{{1500, 15, 0}, {300, 0, 1500}}));
    EXPECT_EQ(s.goby.current_path, "C:\\EMPTY\\");
    EXPECT_EQ(s.machine.row_text(4).substr(65, 12), "0           ");
    // Screen rows 8 to 24 are the 17 panel rows; columns 2 to 25 must hold no name left from the
    // old listing.
    for (int row = 8; row <= 24; ++row) {
        EXPECT_EQ(s.machine.row_text(row).substr(1, 24), std::string(24, ' ')) << row;
    }
    EXPECT_EQ(s.goby.files.files_found, 0);
    EXPECT_EQ(s.goby.files.page_count, 0);
    EXPECT_EQ(s.machine.attr_at(2, 8), 0x1E);

    // A short name that does not exist is taken the same way.
    Session short_name;
    short_name.change_to("XY");
    // The name still gets its final backslash, whereas C:\NOWHERE in the test above is refused.
    EXPECT_EQ(short_name.goby.current_path, "XY\\");
    EXPECT_EQ(short_name.goby.files.files_found, 0);
}

TEST(ChangeDirectory, ALongPathIsHeldWholeAndShownByItsEnd) {
    ASSERT_EQ(long_path.size(), 60u);
    Session s;
    s.change_to(long_path, {}, {enter});
    EXPECT_EQ(s.goby.current_path, long_path);
    EXPECT_EQ(s.name_at(1), "F.TXT");
    const std::string row = s.machine.row_text(4);
    // Columns 2 to 40 give 39 cells: 14 for the label, 3 for the dots and 22 for the end of the
    // path.
    const std::string shown = "Current path: ..." + long_path.substr(long_path.size() - 22);
    EXPECT_EQ(row.substr(1, 39), shown);
    EXPECT_EQ(s.machine.char_at(1, 4), 0xBA);

    // Enter after the change marked F.TXT. The list file must carry all 60 characters of the
    // directory, so the shortening touches the display alone.
    EXPECT_EQ(write_list_file(s.goby.screen, s.goby.files, s.goby.lists), " @LUMA.MRK");
    EXPECT_EQ(test_files::read_host_file(s.c_tree.host("LUMA.MRK")), long_path + "F.TXT\r\n");
}

// Row 4 between the frame and column 40: a text that fits is centred, one of 38 or 39
// characters starts at column 2; a shorter path after a longer one leaves nothing of it.
TEST(ChangeDirectory, RowFourShowsThePathCentredOrFromColumnTwoAndNothingElse) {
    struct Case {
        std::string path;
        std::size_t column;  // of "Current path: "
    };
    // The first three texts are 37, 38 and 39 characters long. Centring gives 20 - 18 = 2 for the
    // first, but 20 - 19 = 1 for the other two, which is the frame's column, so they start at 2.
    const std::vector<Case> cases = {{"C:\\ABCDEFGH\\ABCDEFGH\\A\\", 2},
                                     {"C:\\ABCDEFGH\\ABCDEFGH\\AB\\", 2},
                                     {"C:\\ABCDEFGH\\ABCDEFGH\\ABC\\", 2},
                                     {"C:\\DOS\\", 10}};
    for (const Case& c : cases) {
        Session s;
        for (const char* d :
             {"ABCDEFGH/ABCDEFGH/A", "ABCDEFGH/ABCDEFGH/AB", "ABCDEFGH/ABCDEFGH/ABC"})
            s.c_tree.dir(d);
        std::vector<KeyPress> after{f(4)};
        for (const KeyPress& k : typed(c.path)) after.push_back(k);
        after.push_back(enter);
        // The long path fills the row first, so any cell the second change fails to clear shows up
        // against the expected blanks.
        s.change_to(long_path, {}, after);
        ASSERT_EQ(s.goby.current_path, c.path);
        std::string expected(39, ' ');
        expected.replace(c.column - 2, 14 + c.path.size(), "Current path: " + c.path);
        EXPECT_EQ(s.machine.row_text(4).substr(1, 39), expected) << c.path;
        EXPECT_EQ(s.machine.char_at(1, 4), 0xBA) << c.path;
        // The second F4's status stood on row 3 while it read, the long path still on row 4.
        const auto& held = s.machine.held_screens();
        EXPECT_TRUE(std::any_of(held.begin(), held.end(), [](const VideoMemory& v) {
            return row_text_of(v, 3).find("Reading and sorting directory") == 25 &&
                   row_text_of(v, 4).find("Current path: ...") == 1;
        })) << c.path;
    }
}

TEST(ChangeDirectory, TheBrowserChoosesWhileStructuresAreOn) {
    Session s(true);
    s.run({enter, right, f(4)});
    EXPECT_EQ(s.machine.row_text(3).substr(21, 8), "C:\\     ");
    EXPECT_EQ(s.machine.row_text(4).substr(21, 8), "C:\\DOS\\ ");

    Session chosen(true);
    chosen.run({enter, right, f(4), down, enter});
    EXPECT_EQ(chosen.goby.current_path, "C:\\DOS\\");
    EXPECT_EQ(chosen.name_at(1), "A.TXT");
    EXPECT_EQ(chosen.name_at(2), "B.TXT");
    // A.TXT was marked in C:\: this directory's A.TXT is another file.
    EXPECT_EQ(chosen.machine.char_at(2, 8), ' ');
    EXPECT_EQ(chosen.machine.attr_at(2, 8), 0x1E);
    EXPECT_EQ(chosen.goby.files.current_panel, 1);
    EXPECT_NE(chosen.machine.row_text(4).find("Current path: C:\\DOS\\"), std::string::npos);

    // Keys typed ahead wait through the start-up scan; the first Esc ends that scan.
    Session left(true);
    left.run({esc, f(4), down, esc});
    EXPECT_EQ(left.goby.current_path, "C:\\");
    Session fresh(true);
    fresh.run({esc});
    EXPECT_EQ(left.machine.video(), fresh.machine.video());
}

}  // namespace
}  // namespace goby
