#include "structures/drive_structure.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "names/host_tree.h"
#include "platform/terminal/headless_machine.h"
#include "screen/screen.h"
#include "shell/goby.h"
#include "shell/start_up.h"
#include "structures/fake_tree.h"
#include "structures/reference_passes.h"
#include "structures/structure_scan.h"
#include "support/keys.h"

namespace goby {
namespace {

using Paths = std::vector<std::string>;
using test_trees::HostTree;

TEST(DriveStructure, ScansTheHostTreeAsDosShowsIt) {
    HostTree tree;
    for (const char* d : {"A/B", "AB", "OLD.DIR/SUB", ".git/objects", "long directory name"}) {
        tree.dir(d);
    }
    tree.file("0FIRST");  // the root's first entry is a file
    tree.file("A/B/FILE.TXT");
    Dos dos = test_trees::dos_over(tree, "A", {});
    StructureState state;
    init_structure(state, dos, 0);
    build_structure(state, dos, 0);
    EXPECT_EQ(active(state).drive_letter, 'C');
    EXPECT_EQ(active(state).directories,
              (Paths{"C:\\", "C:\\AB\\", "C:\\A\\", "C:\\A\\B\\", "C:\\LONGDI~1\\"}));
    EXPECT_EQ(active(state).widest_path, 12);
    EXPECT_EQ(active(state).cursor, 0);
}

TEST(DriveStructure, GivesTheListOfTheLiteralPassesOnAGeneratedHostTree) {
    const test_trees::FakeTree shape = test_trees::generate_tree(3, 3, 6);
    HostTree tree;
    for (const auto& [dir, entries] : shape) {
        std::string relative = dir.substr(3);
        std::replace(relative.begin(), relative.end(), '\\', '/');
        for (const test_trees::FakeEntry& e : entries) {
            if (e.name == "." || e.name == "..") continue;
            if (e.attr == 32) {
                tree.file(relative + e.name);
            } else {
                tree.dir(relative + e.name);
            }
        }
    }
    Dos dos = test_trees::dos_over(tree, "", {});
    const DirectorySearch search = dos_directory_search(dos);
    const Paths expected = test_trees::reference_passes("C:\\", search);
    ASSERT_GT(expected.size(), 10u);
    EXPECT_EQ(scan_directory_tree("C:\\", search), expected);
}

// A link to a large tree is listed, not walked: a link to /usr in the start
// directory made the start-up scan walk /usr.
TEST(DriveStructure, ADirectoryReachedThroughALinkIsListedNotDescended) {
    HostTree tree;
    tree.dir("TOOLS/ZIP");
    ASSERT_EQ(symlink("/usr", tree.host("USR").c_str()), 0);
    ASSERT_EQ(symlink("TOOLS", tree.host("TOOLLINK").c_str()), 0);
    Dos dos = test_trees::dos_over(tree, "", {});
    StructureState state;
    init_structure(state, dos, 0);
    build_structure(state, dos, 0);
    EXPECT_EQ(active(state).directories,
              (Paths{"C:\\", "C:\\TOOLLINK\\", "C:\\TOOLS\\", "C:\\TOOLS\\ZIP\\", "C:\\USR\\"}));
}

// 50 top directories of 1,000 each; the search presses Enter and Esc at its 5,000th
// directory: the Esc ends the scan there, and the Enter waits for what comes after.
TEST(DriveStructure, EscEndsAScanOf50000DirectoriesWithAConsistentList) {
    test_trees::FakeTree tree;
    for (int top = 0; top < 50; ++top) {
        const std::string name = "T" + std::to_string(top);
        tree["C:\\"].push_back({name, 16});
        for (int sub = 0; sub < 1000; ++sub)
            tree["C:\\" + name + "\\"].push_back({"S" + std::to_string(sub), 16});
    }
    HeadlessMachine machine;
    int searched = 0;
    const DirectorySearch fake = test_trees::fake_search(tree);
    const DirectorySearch search = [&](std::string_view pattern, std::uint8_t attr,
                                       const EntryVisitor& visit) {
        if (++searched == 5000) machine.push_keys({test_keys::enter, test_keys::esc});
        fake(pattern, attr, visit);
    };
    Structure structure;
    scan_into_structure(structure, 'C', search, esc_ends_scan(machine));
    const Paths& paths = structure.directories;
    EXPECT_EQ(paths.size(), 5000u);
    ASSERT_EQ(machine.keys_left(), 1u);
    EXPECT_EQ(machine.read_key(), test_keys::enter);
    EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
    EXPECT_EQ(std::adjacent_find(paths.begin(), paths.end()), paths.end());
    for (const std::string& path : paths) {
        const std::string parent = path.substr(0, path.rfind('\\', path.size() - 2) + 1);
        EXPECT_TRUE(path == "C:\\" || std::binary_search(paths.begin(), paths.end(), parent))
            << path;
    }
    EXPECT_EQ(structure.cursor, 0);
    EXPECT_EQ(structure.widest_path, static_cast<int>(paths.back().size()));

    // Other keys end nothing: the scan takes all, and they stay queued.
    machine.push_keys({test_keys::ch('q'), test_keys::enter});
    Structure whole;
    scan_into_structure(whole, 'C', fake, esc_ends_scan(machine));
    EXPECT_EQ(whole.directories.size(), 50051u);
    EXPECT_EQ(machine.read_key(), test_keys::ch('q'));
    EXPECT_EQ(machine.read_key(), test_keys::enter);
}

TEST(DriveStructure, ADriveWithoutRootGivesItsRootAlone) {
    HostTree tree;
    Dos dos = test_trees::dos_over(tree, "", {});
    StructureState state;
    init_structure(state, dos, 4);
    build_structure(state, dos, 4);
    EXPECT_EQ(active(state).drive_letter, 'D');
    EXPECT_EQ(active(state).directories, (Paths{"D:\\"}));
    restart_directories(state);
    EXPECT_EQ(next_directory(state), "");
}

TEST(DriveStructure, SearchTakesTheLastPathFirstAndSkipsTheRoot) {
    HostTree tree;
    for (const char* f : {"ROOT.ZIP", "A/ONE.ZIP", "B/TWO.ZIP", "B/C/NOTE.TXT"}) tree.file(f);
    Dos dos = test_trees::dos_over(tree, "", {});
    StructureState state;
    init_structure(state, dos, 0);
    build_structure(state, dos, 0);
    EXPECT_EQ(search_structure(state, dos, "*.ZIP", 32), "C:\\B\\TWO.ZIP");
    EXPECT_EQ(search_structure(state, dos, "ONE.ZIP", 32), "C:\\A\\ONE.ZIP");
    EXPECT_EQ(search_structure(state, dos, "ROOT.ZIP", 32), "");
    EXPECT_EQ(search_structure(state, dos, "C", 32), "") << "directories are not files";

    // The searches of the names library reach the structure only while its slot is used.
    const SearchPlaces places = search_places(state, dos, "C:\\");
    EXPECT_EQ(places.structure_search("ONE.ZIP", 32), "");
    mark_slot(state, 1, true);
    EXPECT_EQ(places.structure_search("ONE.ZIP", 32), "C:\\A\\ONE.ZIP");
}

struct StartUpTest : testing::Test {
    StartUpTest() {
        tree.dir("TOOLS/ZIP");
        tree.file("README.TXT");
    }
    HostTree tree;
    Dos dos = test_trees::dos_over(tree, "", {});
    HeadlessMachine machine{dos};
    Goby goby{machine};
};

TEST_F(StartUpTest, TheScanShowsItsNoticeBlinkingAndFillsSlotOne) {
    init_screen(goby.screen);
    machine.set_text_mode();
    scan_start_drive(goby.screen, goby.structures);
    EXPECT_EQ(machine.row_text(3).find("Obtaining directory structure"), 25u);
    EXPECT_EQ(machine.attr_at(26, 3), attr_normal | attr_blink);
    EXPECT_EQ(machine.text_attr(), attr_normal);
    EXPECT_TRUE(goby.structures.slot_in_use[0]);
    EXPECT_EQ(active(goby.structures).directories,
              (Paths{"C:\\", "C:\\TOOLS\\", "C:\\TOOLS\\ZIP\\"}));
}

TEST_F(StartUpTest, StartUpScansTheCurrentDriveThenShowsTheKeyHint) {
    EXPECT_THROW(start_up(goby), KeysExhausted);
    EXPECT_TRUE(goby.structures.slot_in_use[0]);
    EXPECT_EQ(active(goby.structures).directory_count(), 3);
    // The notice was on display, blinking, while the scan ran.
    const auto& shown = machine.held_screens();
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const VideoMemory& v) {
        return row_text_of(v, 3).find("Obtaining directory structure") == 25 &&
               v[(3 - 1) * 160 + (26 - 1) * 2 + 1] == (attr_normal | attr_blink);
    }));
    EXPECT_EQ(machine.row_text(3).find("Arrows-highlight  <Return>-mark  <F9> Execute "), 16u);
    EXPECT_EQ(machine.attr_at(17, 3), attr_normal);
}

// A start-up scan from a start directory that is gone would walk some other tree.
TEST(StartUp, AStartDirectoryThatIsGoneEndsWithStatusOne) {
    HostTree tree;
    tree.dir("TOOLS");
    Dos dos = test_trees::dos_over(tree, "gone", {});
    HeadlessMachine machine{dos};
    Goby goby{machine};
    EXPECT_EQ(start_up(goby), 1);
    EXPECT_EQ(machine.console_lines(),
              (std::vector<std::string>{"The directory GOBY was started in no longer exists."}));
    EXPECT_TRUE(machine.in_console_mode());
    EXPECT_FALSE(goby.structures.slot_in_use[0]);
}

// A chain of directories deeper than the host's path limit, made and removed through
// descriptors, since no path reaches its bottom.
class DeepDirectory {
  public:
    explicit DeepDirectory(const std::string& parent) : path(parent) {
        parents_.push_back(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        while (path.size() <= PATH_MAX) {
            mkdirat(parents_.back(), name_.c_str(), 0755);
            parents_.push_back(
                openat(parents_.back(), name_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            path += "/" + name_;
        }
    }
    ~DeepDirectory() {
        ::close(parents_.back());
        parents_.pop_back();
        for (; !parents_.empty(); parents_.pop_back()) {
            unlinkat(parents_.back(), name_.c_str(), AT_REMOVEDIR);
            ::close(parents_.back());
        }
    }
    DeepDirectory(const DeepDirectory&) = delete;
    DeepDirectory& operator=(const DeepDirectory&) = delete;

    int bottom() const { return parents_.back(); }
    std::string path;

  private:
    const std::string name_ = std::string(200, 'd');
    std::vector<int> parents_;
};

// Deeper than the host's path limit, the start directory is there but cannot be
// reached by its path: said so, not that it is gone.
TEST(StartUp, AStartDirectoryPastThePathLimitEndsWithStatusOne) {
    HostTree tree;
    const DeepDirectory deep(tree.root());
    const std::vector<std::string> told = {"The directory GOBY was started in cannot be reached."};
    Dos named(DosSetup{{{'C', tree.root()}}, deep.path, {}, {}});
    HeadlessMachine machine{named};
    Goby goby{machine};
    EXPECT_EQ(start_up(goby), 1);
    EXPECT_EQ(machine.console_lines(), told);

    // Started there, as from a shell that went down step by step.
    const pid_t child = fork();
    if (child == 0) {
        if (fchdir(deep.bottom()) != 0) _exit(10);
        unsetenv("PWD");
        unsetenv("GOBY_DRIVES");
        setenv("XDG_STATE_HOME", (tree.root() + "/state").c_str(), 1);
        char name[] = "goby";
        char* argv[] = {name, nullptr};
        Dos dos = Dos::from_host(1, argv);
        HeadlessMachine started{dos};
        Goby session{started};
        _exit(start_up(session) == 1 && started.console_lines() == told ? 0 : 11);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(StartUp, EscDuringTheStartUpScanEndsItWithWhatWasFound) {
    HostTree tree;
    for (int i = 0; i < 100; ++i) tree.dir("D" + std::to_string(i));
    Dos dos = test_trees::dos_over(tree, "", {});
    HeadlessMachine machine{dos};
    Goby goby{machine};
    // Typed ahead, so waiting when the scan starts: the scan ends after the root, and
    // the keys beside the Esc are left for the main loop.
    machine.push_keys({test_keys::ch('x'), test_keys::esc, test_keys::f(7)});
    EXPECT_THROW(start_up(goby), KeysExhausted);
    EXPECT_TRUE(goby.structures.slot_in_use[0]);
    EXPECT_EQ(active(goby.structures).directory_count(), 1);
    EXPECT_NE(machine.row_text(2).find("Files included for ZIPPING:"), std::string::npos)
        << machine.screen_dump();
}

TEST_F(StartUpTest, WithStructuresOffNothingIsScanned) {
    goby.structures.structures_on = false;
    machine.push_keys({test_keys::esc});
    EXPECT_THROW(start_up(goby), KeysExhausted);
    EXPECT_FALSE(goby.structures.slot_in_use[0]);
    EXPECT_TRUE(active(goby.structures).directories.empty());
    EXPECT_NE(machine.row_text(3).find("Arrows-highlight"), std::string::npos);
}

}  // namespace
}  // namespace goby
