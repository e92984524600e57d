/*
 * Checks where programs, files and editors are sought, and in which order: the base directory,
 * then PATH, then the directory structure of a drive. Each test puts files into a HostTree, lays a
 * Dos over it that starts in WORK, and compares the DOS name that comes back. find_program,
 * find_file and find_editor get their surroundings from search_places, while search_file and
 * search_along are given the Dos itself.
 */
#include "names/search.h"

#include <gtest/gtest.h>

#include "names/environment.h"
#include "names/host_tree.h"
#include "platform/terminal/headless_machine.h"
#include "screen/screen.h"
#include "structures/drive_structure.h"

namespace goby {
namespace {

using test_trees::HostTree;

// C: with a work directory, two PATH directories and a deep directory that only
// the structure reaches.
struct SearchTest : testing::Test {
    SearchTest() {
        for (const char* d : {"WORK", "BIN1", "BIN2", "TOOLS", "DEEP/NEST"}) tree.dir(d);
    }
    // PATH comes from the host, in its form: the directories of the tree, by name.
    Dos dos_with_path(std::initializer_list<const char*> dirs) {
        // Each directory is followed by the colon that separates entries on the host. With no
        // directories this is a PATH that is set but empty.
        std::string path = "PATH=";
        for (const char* d : dirs) path += tree.host(d) + ":";
        return test_trees::dos_over(tree, "WORK", {path});
    }
    // The fixture's state is left as constructed, with no structure built, so a search through
    // here can only succeed in the base directory or along PATH.
    std::string program(Dos& dos, std::string_view name, std::string_view mask) {
        return find_program(search_places(state, dos, "C:\\WORK\\"), name, mask);
    }

    HostTree tree;
    StructureState state;
};

TEST_F(SearchTest, ArchiverProgramIsSoughtInCurrentPathThenPathThenStructure) {
    struct Case {
        std::vector<const char*> files;
        bool structure;
        const char* expected;
    };
    // Each row drops the place that won before it. In the third, the copy in DEEP\NEST is the
    // answer and not the one in the root. In the last, neither PKUNZIP.EXE nor ZIP.EXE fits
    // PKZ*.EXE, so nothing is found.
    const Case cases[] = {
        {{"WORK/PKZIP.EXE", "BIN1/PKZ204.EXE", "DEEP/NEST/PKZIP.EXE"}, true, "C:\\WORK\\PKZIP.EXE"},
        {{"BIN2/PKZIP.EXE", "DEEP/NEST/PKZIP.EXE"}, true, "C:\\BIN2\\PKZIP.EXE"},
        {{"DEEP/NEST/PKZIP.EXE", "PKZIP.EXE"}, true, "C:\\DEEP\\NEST\\PKZIP.EXE"},
        {{"DEEP/NEST/PKZIP.EXE"}, false, ""},
        {{"WORK/PKUNZIP.EXE", "WORK/ZIP.EXE"}, true, ""},
    };
    for (const Case& c : cases) {
        // A tree for each row, as a file left over from an earlier row could win the search.
        HostTree fresh;
        for (const char* d : {"WORK", "BIN1", "BIN2"}) fresh.dir(d);
        for (const char* f : c.files) fresh.file(f);
        Dos dos = test_trees::dos_over(fresh, "WORK",
                                       {"PATH=" + fresh.host("BIN1") + ":" + fresh.host("BIN2")});
        StructureState s;
        // Without a built structure DEEP\NEST is out of reach, which the fourth row relies on.
        if (c.structure) {
            init_structure(s, dos, 0);
            build_structure(s, dos, 0);
            mark_slot(s, 1, true);
        }
        EXPECT_EQ(find_program(search_places(s, dos, "C:\\WORK\\"), "", "PKZ*.EXE"), c.expected)
            << c.files.front();
    }
}

TEST_F(SearchTest, ComIsPreferredAnywhereAlongTheSearch) {
    tree.file("WORK/EDIT.EXE");
    tree.file("BIN2/EDIT.COM");
    Dos dos = dos_with_path({"BIN1", "BIN2"});
    // The COM in the last PATH directory beats the EXE in the first place searched. A name that
    // brings its own extension, as on the next line, is taken as given.
    EXPECT_EQ(program(dos, "edit", ""), "C:\\BIN2\\EDIT.COM");
    EXPECT_EQ(program(dos, "EDIT.EXE", ""), "C:\\WORK\\EDIT.EXE");
    EXPECT_EQ(program(dos, "", ""), "");
}

TEST_F(SearchTest, ANameWithAPathIsLookedForThereOnly) {
    tree.file("BIN1/LHA.EXE");
    tree.file("WORK/LHA.EXE");
    Dos dos = dos_with_path({"BIN1"});
    const SearchPlaces places = search_places(state, dos, "C:\\WORK\\");
    // TOOLS is still empty here. The copies in BIN1 and WORK must not stand in for a name that
    // says where to look.
    EXPECT_EQ(find_file(places, "C:\\TOOLS\\LHA", ".EXE", "C:\\WORK\\"), "");
    tree.file("TOOLS/LHA.EXE");
    EXPECT_EQ(find_file(places, "c:\\tools\\lha", ".EXE", "C:\\WORK\\"), "C:\\TOOLS\\LHA.EXE");
    // A drive alone counts as a path too. The file is found because the Dos stands in WORK, and
    // the name keeps its drive-relative form instead of becoming C:\WORK\LHA.EXE.
    EXPECT_EQ(find_file(places, "C:LHA", ".EXE", "C:\\WORK\\"), "C:LHA.EXE");
    EXPECT_EQ(check_file(dos, "c:\\tools\\LHA.*"), "C:\\TOOLS\\LHA.EXE");
}

TEST_F(SearchTest, ANameWithADotAnywhereGetsNoDefaultExtension) {
    tree.dir("V1.0");
    tree.file("V1.0/PKZIP");
    tree.file("V1.0/PKZIP.COM");
    tree.file("WORK/X.1");
    tree.file("WORK/PKZIP.EXE");
    Dos dos = dos_with_path({});
    const SearchPlaces places = search_places(state, dos, "C:\\WORK\\");
    // The dot in the directory V1.0 is enough to hold back .COM, so the bare PKZIP is found
    // although PKZIP.COM lies beside it.
    EXPECT_EQ(find_file(places, "C:\\V1.0\\PKZIP", ".COM", ""), "C:\\V1.0\\PKZIP");
    EXPECT_EQ(find_file(places, "X.1", ".COM", "C:\\WORK\\"), "C:\\WORK\\X.1");
    EXPECT_EQ(find_file(places, "PKZIP.EXE", ".COM", "C:\\WORK\\"), "C:\\WORK\\PKZIP.EXE");
    // With no dot the name becomes PKZIP.COM, and WORK has only PKZIP.EXE.
    EXPECT_EQ(find_file(places, "PKZIP", ".COM", "C:\\WORK\\"), "");
}

TEST_F(SearchTest, AnEmptyPathEntryTriesTheRootAndTheWalkGoesOn) {
    tree.file("TOOL.COM");
    tree.file("BIN2/TOOL.COM");
    tree.file("BIN2/ONLY.COM");
    struct Case {
        const char* list;
        const char* name;
        const char* expected;
    };
    // An empty entry turns into a lone backslash, so its hit has no drive: \TOOL.COM. In the
    // fourth row the root has no ONLY.COM and NOWHERE does not exist, yet the walk reaches BIN2.
    // In the last, nothing is left after the closing semicolon, so the root is not tried, whereas
    // a wholly empty list does try it.
    const Case cases[] = {
        {";C:\\BIN2", "TOOL.COM", "\\TOOL.COM"},
        {"C:\\BIN1;;C:\\BIN2", "TOOL.COM", "\\TOOL.COM"},
        {"C:\\BIN2;;", "TOOL.COM", "C:\\BIN2\\TOOL.COM"},
        {";C:\\NOWHERE;;C:\\BIN2", "ONLY.COM", "C:\\BIN2\\ONLY.COM"},
        {"", "TOOL.COM", "\\TOOL.COM"},
        {"C:\\BIN1;", "TOOL.COM", ""},
    };
    Dos dos = dos_with_path({});
    for (const Case& c : cases) {
        EXPECT_EQ(search_along(dos, c.list, c.name, search_attribute), c.expected)
            << "list " << c.list;
    }
    // An unset PATH, or one of which nothing can be named, tries the root once.
    Dos unset = test_trees::dos_over(tree, "WORK", {});
    EXPECT_EQ(program(unset, "TOOL", ""), "\\TOOL.COM");
    Dos unnamed = test_trees::dos_over(tree, "WORK", {"PATH=relative:/no/such/dir"});
    EXPECT_EQ(program(unnamed, "TOOL", ""), "\\TOOL.COM");
}

TEST_F(SearchTest, TheBaseDefaultsToTheCurrentDirectoryAndWildcardsGiveTheFirstMatch) {
    tree.file("WORK/NOTES.TXT");
    tree.file("BIN1/NOTES.TXT");
    Dos dos = dos_with_path({"BIN1"});
    // An empty base means the current directory, WORK. The next two calls name TOOLS, which has no
    // such file, so PATH gives the copy in BIN1 and the one in WORK is passed by. The base works
    // with or without its closing backslash.
    EXPECT_EQ(search_file(dos, "NOTES.TXT", "", search_attribute), "C:\\WORK\\NOTES.TXT");
    EXPECT_EQ(search_file(dos, "NOTES.TXT", "C:\\TOOLS", search_attribute), "C:\\BIN1\\NOTES.TXT");
    EXPECT_EQ(search_file(dos, "N*.T?T", "C:\\TOOLS\\", search_attribute), "C:\\BIN1\\NOTES.TXT");
}

// Keeps the message row as it stands when a tone starts: the message is on the
// screen only while its tone holds it.
struct MessageMachine : HeadlessMachine {
    using HeadlessMachine::HeadlessMachine;
    void tone_on(int frequency_hz) override {
        message_row = row_text(6);
        HeadlessMachine::tone_on(frequency_hz);
    }
    std::string message_row;
};

TEST_F(SearchTest, EditorNamesStayOrAreFoundOrAreReported) {
    tree.file("BIN1/VI.EXE");
    Dos dos = dos_with_path({"BIN1"});
    MessageMachine machine(dos);
    Screen screen(machine);
    init_screen(screen);
    machine.set_text_mode();
    const SearchPlaces places = search_places(state, dos, "C:\\WORK\\");

    // shell, a percent reference and an empty name come back without a search, only upper-cased.
    // vi is really looked up, and none of the four may sound a tone.
    EXPECT_EQ(find_editor(screen, places, "shell"), "SHELL");
    EXPECT_EQ(find_editor(screen, places, "%edit"), "%EDIT");
    EXPECT_EQ(find_editor(screen, places, ""), "");
    EXPECT_EQ(find_editor(screen, places, "vi"), "C:\\BIN1\\VI.EXE");
    EXPECT_TRUE(machine.tones().empty());

    // Taken before the failing lookup, so that the last check shows the message gone and the
    // screen as it was.
    const std::string before = machine.screen_dump();
    EXPECT_EQ(find_editor(screen, places, "nothere"), "NOTHERE");
    EXPECT_EQ(machine.message_row.find("No files found with matching specs...NOTHERE"), 1u);
    EXPECT_EQ(machine.tones(), (std::vector<Tone>{{1000, 15, 1000}}));
    EXPECT_EQ(machine.screen_dump(), before);
}

}  // namespace
}  // namespace goby
