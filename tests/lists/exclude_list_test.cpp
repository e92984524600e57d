/*
 * Tests loading, saving and editing the exclude list against a temporary host tree that stands for
 * drive C. Each test lays out files, builds a Dos over the tree and a headless machine over that,
 * queues the keys a user would press and then makes the call. Results are read from the returned
 * name, the list, the files in the tree and the screens and tones the machine recorded. Keys must
 * be queued before the call, because a prompt that finds none throws KeysExhausted; some tests use
 * just that to look at a prompt while it is still open.
 */
#include "lists/exclude_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "names/host_tree.h"
#include "names/search.h"
#include "platform/terminal/headless_machine.h"
#include "screen/screen.h"
#include "support/host_files.h"
#include "support/keys.h"

namespace goby {
namespace {

using test_trees::HostTree;
using namespace test_keys;

// CR LF lines.
std::string lines(const std::vector<std::string>& texts) {
    std::string bytes;
    for (const std::string& t : texts) bytes += t + "\r\n";
    return bytes;
}

// Both ends are included: numbered("OLD", 1, 3) gives OLD1, OLD2 and OLD3.
std::vector<std::string> numbered(const std::string& stem, int first, int last) {
    std::vector<std::string> texts;
    for (int i = first; i <= last; ++i) texts.push_back(stem + std::to_string(i));
    return texts;
}

// Fills the list from the front and leaves the rest empty, so comparing with it also checks that
// no further entry is set. There is no bounds check: the texts must not outnumber the list's
// entries.
ExcludeList list_of(const std::vector<std::string>& texts) {
    ExcludeList list{};
    for (std::size_t i = 0; i < texts.size(); ++i) list[i] = texts[i];
    return list;
}

// One file to lay out before a test; any directory in its path must already exist in the tree.
struct HostFile {
    std::string path;  // relative to C:\, with "/"
    std::string bytes;
};

// One load: the files and variables present, the list before it, and the name and list wanted
// after it. The lists are given from their first entry on, and entries not given are expected to
// be empty.
struct LoadCase {
    const char* what;
    std::vector<HostFile> files;
    std::vector<std::string> environment;
    bool at_start;
    std::string name;
    std::vector<std::string> before;
    std::string expected_name;
    std::vector<std::string> expected;
};

TEST(LoadExcludeList, Cases) {
    std::vector<std::string> twenty_five = numbered("*.E", 1, 25);
    // The blanks land before *.E4 and before *.E10, making 27 lines, so the 20 masks wanted come
    // from the first 22 lines. A reader that counted blanks as entries would stop at *.E18.
    twenty_five.insert(twenty_five.begin() + 3, "");
    twenty_five.insert(twenty_five.begin() + 10, "");
    // 5 characters of directory, 51 of name and 4 of extension make 60.
    const std::string sixty = "c:\\a\\" + std::string(51, 'b') + ".bak";
    // clang-format off
    const LoadCase cases[] = {
        {"25 lines with blanks give the first 20 non-empty",
         {{"GOBY.EXL", lines(twenty_five)}}, {}, true, "", {}, "GOBY.EXL", numbered("*.E", 1, 20)},
        {"3 lines over 10 entries leave 4..10",
         {{"THREE.EXL", lines({"*.a", "*.b", "*.c"})}}, {}, false, "three", numbered("OLD", 1, 10),
         "THREE.EXL", {"*.A", "*.B", "*.C", "OLD4", "OLD5", "OLD6", "OLD7", "OLD8", "OLD9", "OLD10"}},
        {"a line of 60 is kept whole and upper-cased",
         {{"LONG.EXL", lines({sixty})}}, {}, false, "LONG.EXL", {}, "LONG.EXL",
         {"C:\\A\\" + std::string(51, 'B') + ".BAK"}},
        {"LF lines and a last line without an end",
         {{"LF.EXL", "*.tmp\n\n*.obj"}}, {}, false, "lf", {}, "LF.EXL", {"*.TMP", "*.OBJ"}},
        {"GBXL names the file at start",
         {{"LISTS/MINE.EXL", lines({"*.old"})}, {"GOBY.EXL", lines({"*.x"})}},
         {"GBXL=c:\\lists\\mine"}, true, "", {}, "C:\\LISTS\\MINE.EXL", {"*.OLD"}},
        {"GBXL is not looked at after start",
         {{"LISTS/MINE.EXL", lines({"*.old"})}, {"OTHER.EXL", lines({"*.x"})}},
         {"GBXL=c:\\lists\\mine"}, false, "other", {}, "OTHER.EXL", {"*.X"}},
        {"a name that is a set variable stands for its value",
         {{"LISTS/MINE.EXL", lines({"*.old"})}}, {"XL=C:\\LISTS\\MINE.EXL"}, false, "%xl", {},
         "C:\\LISTS\\MINE.EXL", {"*.OLD"}},
        {"a wildcard name takes the first match in the current path",
         {{"WORK/B.EXL", lines({"*.b"})}, {"WORK/A.EXL", lines({"*.a"})}}, {}, false, "work\\?.exl",
         {}, "WORK\\A.EXL", {"*.A"}},
        {"a bare wildcard name is sought in the current path",
         {{"WORK/MINE.EXL", lines({"*.w"})}}, {}, false, "M*", {}, "C:\\WORK\\MINE.EXL", {"*.W"}},
        {"a wildcard that matches nothing changes nothing and gives no name",
         {}, {}, false, "NONE*", {"KEEP"}, "", {"KEEP"}},
        {"a file that cannot be opened changes nothing but its name is used",
         {}, {}, false, "absent", {"KEEP"}, "ABSENT.EXL", {"KEEP"}},
    };
    // clang-format on
    for (const LoadCase& c : cases) {
        // A fresh tree for each case keeps the files of one from being found by the next.
        HostTree tree;
        tree.dir("WORK");
        tree.dir("LISTS");
        // The directories are made first because ofstream creates none, and binary mode keeps the
        // line ends exactly as given.
        for (const HostFile& f : c.files)
            std::ofstream(tree.host(f.path), std::ios::binary) << f.bytes;
        Dos dos = test_trees::dos_over(tree, "", c.environment);
        HeadlessMachine machine(dos);
        Screen screen(machine);
        ExcludeList list = list_of(c.before);
        EXPECT_EQ(load_exclude_list(screen, list, "C:\\WORK\\", c.at_start, c.name),
                  c.expected_name)
            << c.what;
        EXPECT_EQ(list, list_of(c.expected)) << c.what;
        // Silence is expected even of the file that is absent: the load goes on without a tone.
        EXPECT_TRUE(machine.tones().empty()) << c.what;
    }
}

// A mask of a 255-character directory and an 8.3 name is taken whole; a longer line
// is passed over and told, on the console at the start and in the message box after.
TEST(LoadExcludeList, ALongerLineThanAListHoldsIsToldAndNeverCut) {
    // 3 + 251 + 1 characters of directory and 12 of name make 267, the longest line that is taken.
    const std::string longest = "C:\\" + std::string(251, 'D') + "\\ABCDEFGH.BAK";
    ASSERT_EQ(longest.size(), 267u);
    for (const bool at_start : {true, false}) {
        HostTree tree;
        // The second line has 268 characters, one too many; the third shows that reading goes on
        // after it.
        std::ofstream(tree.host("GOBY.EXL"), std::ios::binary)
            << lines({longest, longest + "X", "*.TMP"});
        Dos dos = test_trees::dos_over(tree, "", {});
        HeadlessMachine machine(dos);
        Screen screen(machine);
        init_screen(screen);
        // At the start the machine is left in console mode, which is where the message then has to
        // appear.
        if (!at_start) machine.set_text_mode();
        ExcludeList list{};
        load_exclude_list(screen, list, "C:\\", at_start, "GOBY.EXL");
        // The refused line uses up no entry: *.TMP directly follows the long mask.
        EXPECT_EQ(list, list_of({longest, "*.TMP"})) << at_start;
        // The message carries the first 267 characters of the refused line, so its final X is
        // missing.
        const std::string told = "Name too long: " + longest;
        if (at_start) {
            EXPECT_EQ(machine.console_lines(), std::vector<std::string>{told});
        } else {
            ASSERT_FALSE(machine.held_screens().empty());
            // Only the beginning is compared, as a name this long cannot fit on the row. Position
            // 1 is the first one inside the box's border.
            EXPECT_EQ(row_text_of(machine.held_screens().back(), 6).find("Name too long: C:\\DD"),
                      1u);
            EXPECT_EQ(machine.tones(), (std::vector<Tone>{{300, 50, 2000}}));
        }
    }
}

// Every file under the tree, by relative path, with its bytes.
std::map<std::string, std::string> tree_files(const HostTree& tree) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree.root())) {
        // Directories are left out, so a comparison is about files alone and an empty WORK or
        // LISTS does not show up.
        if (!entry.is_regular_file()) continue;
        files[std::filesystem::relative(entry.path(), tree.root()).string()] =
            test_files::read_host_file(entry.path());
    }
    return files;
}

// A machine over a tree with WORK and LISTS, C:\ being the directory shown.
struct Commands {
    // The files are written after the Dos was built over the tree; it needs only the tree itself
    // to exist by then.
    explicit Commands(std::vector<std::string> environment = {},
                      const std::vector<HostFile>& files = {})
        : dos(test_trees::dos_over(tree, "", std::move(environment))) {
        tree.dir("WORK");
        tree.dir("LISTS");
        for (const HostFile& f : files)
            std::ofstream(tree.host(f.path), std::ios::binary) << f.bytes;
        init_screen(screen);
        machine.set_text_mode();
    }
    // Queues a whole answer for a later call. The closing key is separate because Esc or an arrow
    // can end an answer as well as Enter.
    void keys(std::string_view text, KeyPress end) {
        for (const KeyPress& k : typed(text)) machine.push_key(k);
        machine.push_key(end);
    }
    // Searches all the screens the machine kept, not just the last, for a message that starts
    // right behind the border on row 6.
    bool held(const std::string& text) const {
        return std::any_of(machine.held_screens().begin(), machine.held_screens().end(),
                           [&](const VideoMemory& v) { return row_text_of(v, 6).find(text) == 1; });
    }

    // The order of these members matters: each is built on the one before it, and they are
    // destroyed in reverse, so nothing outlives what it refers to.
    HostTree tree;
    Dos dos;
    HeadlessMachine machine{dos};
    Screen screen{machine};
};

// One save: the name in force, the answer typed and the key that ends it, then the name returned
// and the files written. A case without expected files demands that the tree stays as it was.
struct SaveCase {
    const char* what;
    std::vector<std::string> environment;
    std::vector<HostFile> files;
    std::string current;
    std::string typed;
    KeyPress end;
    std::string expected_name;
    std::map<std::string, std::string> expected_files;  // besides those given
};

TEST(AskSaveExcludeList, Cases) {
    ExcludeList list{};
    // The entries used are apart and the first is empty, so the file shows whether gaps are
    // skipped.
    list[1] = "*.BAK";
    list[5] = "C:\\TMP\\*.*";
    const std::string saved = "*.BAK\r\nC:\\TMP\\*.*\r\n";  // no blank lines for the gaps
    // clang-format off
    const SaveCase cases[] = {
        {"one blank switches the file off", {}, {}, "GOBY.EXL", " ", enter, "", {}},
        {"Enter writes the current name; a reference is not resolved", {"GBXL=C:\\OTHER"}, {},
         "%GBXL", "", enter, "%GBXL", {{"%GBXL.EXL", saved}}},
        {"a plain answer is written but the name stays", {}, {}, "GOBY.EXL", "newlist", enter,
         "GOBY.EXL", {{"NEWLIST.EXL", saved}}},
        {"a reference typed is resolved and becomes the name", {"XL=c:\\lists\\x"}, {}, "GOBY.EXL",
         "%xl", enter, "%xl", {{"LISTS/X.EXL", saved}}},
        {"a reference to an unset variable does nothing", {}, {}, "GOBY.EXL", "%unset", enter,
         "GOBY.EXL", {}},
        {"a wildcard writes the file found and names it", {}, {{"OLD1.EXL", "old\r\n"}}, "GOBY.EXL",
         "old*", enter, "C:\\OLD1.EXL", {{"OLD1.EXL", saved}}},
        {"a wildcard that matches nothing does nothing", {}, {}, "GOBY.EXL", "NONE*", enter,
         "GOBY.EXL", {}},
        {"Esc does nothing", {}, {}, "GOBY.EXL", "other", esc, "GOBY.EXL", {}},
        {"no answer and no name write nothing", {}, {}, "", "", enter, "", {}},
        {"an arrow takes the current name as the answer", {}, {}, "keep", "", down, "keep",
         {{"KEEP.EXL", saved}}},
        {"a name with a blank is refused", {}, {}, "GOBY.EXL", "a b", enter, "GOBY.EXL", {}},
        {"a file that cannot be created keeps the name", {}, {}, "GOBY.EXL", "c:\\nowhere\\x",
         enter, "GOBY.EXL", {}},
    };
    // clang-format on
    for (const SaveCase& c : cases) {
        HostTree tree;
        tree.dir("LISTS");
        for (const HostFile& f : c.files)
            std::ofstream(tree.host(f.path), std::ios::binary) << f.bytes;
        // Taken before the call, so that the comparison at the end also finds a file that was
        // written but not wanted.
        std::map<std::string, std::string> expected = tree_files(tree);
        // A path already present is replaced: OLD1.EXL starts with "old" and must end with the
        // saved masks.
        for (const auto& [path, bytes] : c.expected_files) expected[path] = bytes;
        Dos dos = test_trees::dos_over(tree, "", c.environment);
        HeadlessMachine machine(dos);
        Screen screen(machine);
        init_screen(screen);
        machine.set_text_mode();
        for (const KeyPress& k : typed(c.typed)) machine.push_key(k);
        machine.push_key(c.end);
        const SearchPlaces places{dos, "C:\\", {}};
        EXPECT_EQ(ask_save_exclude_list(screen, list, places, c.current), c.expected_name)
            << c.what;
        EXPECT_EQ(tree_files(tree), expected) << c.what;
    }
}

TEST(AskSaveExcludeList, ThePromptOffersTheNameAndACreationFailureIsTold) {
    Commands t;
    // With no key queued the prompt is drawn and then throws, which leaves it on the screen to be
    // read.
    EXPECT_THROW(ask_save_exclude_list(t.screen, {}, SearchPlaces{t.dos, "C:\\", {}}, "GOBY.EXL"),
                 KeysExhausted);
    EXPECT_EQ(t.machine.row_text(6).find("Exclude file name: Default=GOBY.EXL"), 1u);

    // The same machine goes on after the exception; only the keys queued from here on reach the
    // second prompt.
    t.keys("c:\\nowhere\\x", enter);
    ask_save_exclude_list(t.screen, {}, SearchPlaces{t.dos, "C:\\", {}}, "GOBY.EXL");
    EXPECT_TRUE(t.held("Error in creation of: C:\\NOWHERE\\X.EXL"));
    EXPECT_EQ(t.machine.tones(), (std::vector<Tone>{{300, 0, 1500}}));
}

// The first entry tells whether the list was touched: KEEP is there before each load, and a file
// that is read puts its own mask in its place. The returned name is checked separately because the
// two can part, as with a file that cannot be opened.
TEST(AskLoadExcludeList, StoresTheNameAsTypedWhenAFileWasTaken) {
    struct Case {
        const char* what;
        std::string typed;
        KeyPress end;
        std::string expected_name;
        std::string first_entry;
    };
    // clang-format off
    const Case cases[] = {
        {"a bare name gets .EXL and is stored as typed", "mylist", enter, "mylist", "*.MY"},
        {"a file that cannot be opened: the name is taken, the list stays", "absent", enter,
         "absent", "KEEP"},
        {"a name that is a set variable stands for its value", "listvar", enter, "listvar", "*.REAL"},
        {"a wildcard that matches nothing keeps the name", "none*", enter, "GOBY.EXL", "KEEP"},
        {"Esc keeps everything", "mylist", esc, "GOBY.EXL", "KEEP"},
        {"Enter on an empty line keeps everything", "", enter, "GOBY.EXL", "KEEP"},
        {"a name with a blank is refused", "my list", enter, "GOBY.EXL", "KEEP"},
    };
    // clang-format on
    for (const Case& c : cases) {
        Commands t({"LISTVAR=c:\\lists\\real"},
                   {{"MYLIST.EXL", "*.my\r\n"}, {"LISTS/REAL.EXL", "*.real\r\n"}});
        t.keys(c.typed, c.end);
        ExcludeList list{};
        list[0] = "KEEP";
        EXPECT_EQ(ask_load_exclude_list(t.screen, list, "C:\\WORK\\", "GOBY.EXL"), c.expected_name)
            << c.what;
        EXPECT_EQ(list[0], c.first_entry) << c.what;
    }
}

TEST(EditExcludeList, EntriesTypedGetTheCurrentPathAndTheScreenComesBack) {
    ExcludeList list{};
    list[2] = "*.OLD";
    Commands waiting;
    // The window is drawn before the first key is asked for, so the rows can be checked after the
    // exception.
    EXPECT_THROW(edit_exclude_list(waiting.screen, list, "C:\\WORK\\"), KeysExhausted);
    EXPECT_EQ(waiting.machine.row_text(3).find("any excludes:"), 33u);
    EXPECT_EQ(waiting.machine.row_text(6).find("*.OLD"), 37u);
    EXPECT_EQ(waiting.machine.attr_at(21, 4), 0x1E);

    Commands t;
    // Text beneath the window makes a screen that was merely cleared differ from the snapshot.
    write_at(t.screen, 1, 1, "under the window");
    const VideoMemory before = t.machine.video();
    // Enter opens an entry, a second Enter closes the answer, and the arrow moves on to the next
    // entry.
    t.machine.push_key(enter);
    t.keys("*.bak", enter);
    t.machine.push_keys({down, enter});
    t.keys("a:*.bak", enter);
    t.machine.push_keys({down, enter});
    t.keys("*.x", esc);  // Esc ends the answer; the next Esc the window
    t.machine.push_key(esc);
    edit_exclude_list(t.screen, list, "C:\\WORK\\");
    // A mask without a drive gets the path in front, while A:*.BAK has its own drive and is only
    // upper-cased.
    EXPECT_EQ(list[0], "C:\\WORK\\*.BAK");
    EXPECT_EQ(list[1], "A:*.BAK");
    EXPECT_EQ(list[2], "*.OLD");
    EXPECT_EQ(t.machine.video(), before);
    // The Esc that closed the window is not left behind for the caller to act on.
    EXPECT_EQ(t.screen.last_key, 0);
}

}  // namespace
}  // namespace goby
