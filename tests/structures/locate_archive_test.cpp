/*
 * Tests the two ways to pick an archive: choose_archive, which offers the files it finds in pages,
 * and locate_archive, which asks for a name and looks it up. Locating sets up a host tree, a Dos
 * over it, a headless machine and a screen. A test queues keys first, makes the call, then
 * compares the returned name or reads the screen. When the keys run out the call throws
 * KeysExhausted with its page or question still on display, and several tests use this to look at
 * it.
 */
#include "structures/locate_archive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "names/host_tree.h"
#include "platform/terminal/headless_machine.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "structures/drive_structure.h"
#include "support/keys.h"

namespace goby {
namespace {

using namespace test_keys;
using test_trees::HostTree;

struct Locating {
    explicit Locating(std::vector<std::string> environment = {})
        : dos(test_trees::dos_over(tree, "", std::move(environment))),
          machine(dos),
          screen(machine) {
        init_screen(screen);
        machine.set_text_mode();
    }

    // The active structure in use, holding these paths (the root first).
    void structure(const std::vector<std::string>& paths) {
        // The slot is cleared first, so a later call replaces the paths, and it is marked last
        // because an unmarked slot is not searched.
        clear_structure(active(structures), 'C');
        for (const std::string& p : paths) insert_directory(structures, p);
        mark_slot(structures, structures.active_structure, true);
    }

    std::string choose(std::string_view path_list, std::initializer_list<KeyPress> keys,
                       std::string_view current = "OLD.ZIP") {
        // The keys join those already queued, so a test may push its own beforehand and pass none
        // here.
        machine.push_keys(keys);
        return choose_archive(screen, {structures, path_list}, "ZIP", current);
    }

    // The lines shown on the first page the search held open.
    std::string line(int i) const { return machine.row_text(4 + i).substr(21, 37); }

    // tree has to be declared before dos, dos before machine and machine before screen, since the
    // constructor builds each from the one before.
    HostTree tree;
    Dos dos;
    HeadlessMachine machine;
    Screen screen;
    StructureState structures;
};

TEST(ChooseArchive, TheStructureIsWalkedFromTheLastPathAndNeverTheRoot) {
    Locating l;
    for (const char* f : {"ROOT.ZIP", "A/FIRST.ZIP", "B/SECOND.ZIP", "B/NOT.ARC"}) l.tree.file(f);
    l.structure({"C:\\", "C:\\A\\", "C:\\B\\"});
    const VideoMemory before = l.machine.video();
    EXPECT_THROW(l.choose("", {}), KeysExhausted);  // the last, partial page waits
    EXPECT_EQ(l.line(1).substr(0, 16), "C:\\B\\SECOND.ZIP ");
    EXPECT_EQ(l.line(2).substr(0, 15), "C:\\A\\FIRST.ZIP ");
    EXPECT_EQ(l.line(3), std::string(37, ' '));

    // The call that threw left its page on the screen; putting the old picture back lets the next
    // check show that a finished call restores what it covered.
    l.machine.video() = before;
    EXPECT_EQ(l.choose("", {down, enter}), "C:\\A\\FIRST.ZIP");
    EXPECT_EQ(l.machine.video(), before);
    EXPECT_EQ(l.screen.last_key, 0);
    EXPECT_EQ(l.choose("", {esc}), "OLD.ZIP");
}

TEST(ChooseArchive, WithoutAStructureThePathListIsWalkedWithinItsFirst40Characters) {
    Locating l;
    for (const char* f :
         {"P1/ONE.ZIP", "P2/TWO.ZIP", "P3/THREE.ZIP", "ABCDEFGH/CUT.ZIP", "ABCDEFGHIJ/WHOLE.ZIP"}) {
        l.tree.file(f);
    }
    struct Case {
        const char* path_list;
        std::vector<std::string> lines;  // the names offered, in order
    };
    // In the third list the entries take 6, 12 and 11 characters with their semicolons, 29 in all.
    // The 11 left up to 40 hold C:\ABCDEFGH, so CUT.ZIP is found and WHOLE.ZIP is not.
    const std::vector<Case> cases = {
        {"C:\\P1;C:\\P2", {"C:\\P1\\ONE.ZIP", "C:\\P2\\TWO.ZIP"}},
        {"C:\\P1;;C:\\P2", {"C:\\P1\\ONE.ZIP"}},  // an empty entry ends the search
        // 40 characters end inside the last entry: it is searched under the cut name.
        {"C:\\P1;C:\\NOWHERE1;C:\\NOWHERE;C:\\ABCDEFGHIJ",
         {"C:\\P1\\ONE.ZIP", "C:\\ABCDEFGH\\CUT.ZIP"}},
    };
    for (const Case& c : cases) {
        // One Down for each name after the first puts the bar on the last one, so Enter gives
        // lines.back().
        for (std::size_t i = 1; i < c.lines.size(); ++i) l.machine.push_key(down);
        l.machine.push_key(enter);
        EXPECT_EQ(l.choose(c.path_list, {}), c.lines.back()) << c.path_list;
    }
    // The key queue is empty here, so a page that waited for a key would throw instead of
    // returning.
    EXPECT_EQ(l.choose("C:\\NOWHERE", {}), "OLD.ZIP");  // nothing found: no page at all
}

TEST(ChooseArchive, PagesOfFifteenAndPgDnGoesOn) {
    Locating l;
    // 17 files make one full page of 15 and a second page of two, F16 and F17.
    for (int i = 1; i <= 17; ++i) {
        l.tree.file("A/F" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".ZIP");
    }
    l.structure({"C:\\", "C:\\A\\"});
    // Enter on a full page gives its line, though the directory holds more.
    EXPECT_EQ(l.choose("", {down, down, enter}), "C:\\A\\F03.ZIP");
    // PgDn leads to F16 on the first line of the second page, and Down moves on to F17.
    EXPECT_EQ(l.choose("", {pgdn, down, enter}), "C:\\A\\F17.ZIP");
    // The short last page shows nothing of the full one before it.
    EXPECT_THROW(l.choose("", {pgdn}), KeysExhausted);
    EXPECT_EQ(l.line(2).substr(0, 13), "C:\\A\\F17.ZIP ");
    EXPECT_EQ(l.line(3), std::string(37, ' '));
    EXPECT_EQ(l.line(15), std::string(37, ' '));
    // PgDn past the last page: no further page, the name stays.
    EXPECT_EQ(l.choose("", {pgdn, pgdn}), "OLD.ZIP");
    EXPECT_EQ(l.choose("", {esc}), "OLD.ZIP");
}

TEST(LocateArchive, FindsTheNameTypedOrKeepsTheCurrentOne) {
    Locating l;
    l.tree.file("WORK/BACKUP.ZIP");
    SearchPlaces places{l.dos, "C:\\WORK\\", {}};
    struct Case {
        std::vector<KeyPress> keys;
        const char* result;
    };
    // Typed in lower case and without an extension, the name is still found as BACKUP.ZIP.
    std::vector<KeyPress> backup = typed("backup");
    backup.push_back(enter);
    std::vector<KeyPress> missing = typed("missing");
    missing.push_back(enter);
    const std::vector<Case> cases = {
        {backup, "C:\\WORK\\BACKUP.ZIP"},
        {{esc}, "OLD.ZIP"},
        {{enter}, ""},  // an empty answer clears the name
        {missing, "OLD.ZIP"},
    };
    for (const Case& c : cases) {
        for (const KeyPress& k : c.keys) l.machine.push_key(k);
        EXPECT_EQ(locate_archive(l.screen, places, "ZIP", "OLD.ZIP"), c.result);
    }
    ASSERT_FALSE(l.machine.held_screens().empty());
    // The message is looked for in the last held screen, since it stands there for a pause only.
    // This relies on the missing name being the last case.
    EXPECT_EQ(row_text_of(l.machine.held_screens().back(), 6)
                  .find("No files found with matching specs..."),
              1u);
    EXPECT_EQ(l.machine.tones().back(), (Tone{500, 15, 1000}));
}

TEST(LocateArchive, AnArchiveInTheWorkingDirectoryIsFoundWhileAnotherIsShown) {
    HostTree tree;
    tree.dir("BIN");
    tree.dir("WORK");
    tree.file("BACKUP.ZIP");
    // BACKUP.ZIP lies in the root, which the structure search skips, while PATH names BIN and the
    // directory shown is WORK. The working directory, here the root, is the place left to find it.
    Dos dos = test_trees::dos_over(tree, "", {"PATH=" + tree.host("BIN")});
    HeadlessMachine machine{dos};
    Screen screen{machine};
    init_screen(screen);
    machine.set_text_mode();
    StructureState structures;
    build_structure(structures, dos, 0);
    mark_slot(structures, structures.active_structure, true);
    for (const KeyPress& k : typed("backup")) machine.push_key(k);
    machine.push_key(enter);
    EXPECT_EQ(
        locate_archive(screen, search_places(structures, dos, "C:\\WORK\\"), "ZIP", "OLD.ZIP"),
        "C:\\BACKUP.ZIP");
}

TEST(LocateArchive, TheCurrentNameStandsAfterTheQuestionAndTypingReplacesIt) {
    Locating l;
    SearchPlaces places{l.dos, "C:\\", {}};
    EXPECT_THROW(locate_archive(l.screen, places, "LZH", "OLD.LZH"), KeysExhausted);
    EXPECT_EQ(l.machine.row_text(6).find("Locate LZH file: OLD.LZH "), 1u);

    // The first letter typed clears the old name. The blank after "new" in the check shows that
    // nothing of OLD.LZH is left behind it.
    l.machine.push_keys({ch('n'), ch('e'), ch('w')});
    EXPECT_THROW(locate_archive(l.screen, places, "LZH", "OLD.LZH"), KeysExhausted);
    EXPECT_EQ(l.machine.row_text(6).find("Locate LZH file: new "), 1u);
}

}  // namespace
}  // namespace goby
