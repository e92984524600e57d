#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#include "platform/dos/dos_fixture.h"
#include "platform/dos/worker_pool.h"

namespace goby {
namespace {

using testing::DosTree;
using Found = std::vector<std::pair<std::string, int>>;

TEST(DosFind, PatternsSelectAsFcbMatchingDoes) {
    DosTree tree;
    for (const char* name : {"a.txt", "ab.txt", "axb.txt", "readme", "b.txt", "longname.ext"})
        tree.file(name);
    EXPECT_EQ(tree.names("*"), (std::vector<std::string>{"README"}));
    EXPECT_EQ(tree.names("*."), (std::vector<std::string>{"README"}));
    EXPECT_EQ(tree.names("*.*").size(), 6u);
    EXPECT_EQ(tree.names("????????.???").size(), 6u);
    EXPECT_EQ(tree.names("A*B.TXT"), (std::vector<std::string>{"A.TXT", "AB.TXT", "AXB.TXT"}));
    EXPECT_EQ(tree.names("c:\\?.txt"), (std::vector<std::string>{"A.TXT", "B.TXT"}));
}

TEST(DosFind, AttributeMasksFollowTheDosRule) {
    DosTree tree;
    tree.file("plain.txt");
    tree.file("locked.txt", "x", 0444);
    tree.file(".hidden");
    tree.dir("sub");
    tree.dir("locked", 0555);
    tree.dir(".git");
    tree.dir("target");
    symlink("target", tree.path("link").c_str());
    symlink(".", tree.path("loop").c_str());
    symlink("missing", tree.path("dangling").c_str());
    mkfifo(tree.path("pipe").c_str(), 0644);

    EXPECT_EQ(tree.find_all("*.*", attr_archive),
              (Found{{"LOCKED.TXT", 0x21}, {"PLAIN.TXT", 0x20}}));
    Found directories;
    for (const auto& entry : tree.find_all("*.*", attr_directory))
        if (entry.second == attr_directory) directories.push_back(entry);
    EXPECT_EQ(directories, (Found{{"LINK", 16}, {"LOCKED", 16}, {"SUB", 16}, {"TARGET", 16}}));
    // With every bit asked for, the special entries show what they are.
    const Found all = tree.find_all("*.*", 0x37);
    const auto attr_of = [&](const std::string& name) {
        const auto it =
            std::find_if(all.begin(), all.end(), [&](const auto& e) { return e.first == name; });
        return it == all.end() ? -1 : it->second;
    };
    EXPECT_EQ(attr_of("GIT~1"), 0x12);
    EXPECT_EQ(attr_of("HIDDEN~1"), 0x22);
    EXPECT_EQ(attr_of("LOOP"), 0x16);
    EXPECT_EQ(attr_of("PIPE"), 0x04);
    EXPECT_EQ(attr_of("DANGLING"), -1);
    chmod(tree.path("locked").c_str(), 0755);
}

TEST(DosFind, DotEntriesComeFirstOutsideARootThenByDosName) {
    DosTree tree;
    tree.dir("sub");
    for (const char* name : {"zeta", "Alpha.txt", "beta", "ALPHA.TXT"})
        tree.file(std::string("sub/") + name);
    EXPECT_EQ(tree.names("C:\\SUB\\*.*"),
              (std::vector<std::string>{".", "..", "ALPHA.TXT", "ALPHA~1.TXT", "BETA", "ZETA"}));
    EXPECT_EQ(tree.names("C:\\*.*"), (std::vector<std::string>{"SUB"}));
    // Asked for by name, as a typed path such as C:\SUB\.. is checked.
    EXPECT_EQ(tree.find_all("C:\\SUB\\..", attr_directory), (Found{{"..", attr_directory}}));
    EXPECT_EQ(tree.find_all("C:\\SUB\\.", attr_directory), (Found{{".", attr_directory}}));
    EXPECT_TRUE(tree.names("C:\\SUB\\..", attr_archive).empty());
    EXPECT_TRUE(tree.names("C:\\..").empty());
}

TEST(DosFind, EveryNameFoundOpensTheSameFile) {
    DosTree tree;
    for (const char* name : {"readme.txt", "README.TXT", "Readme.txt", "read me.txt",
                             "readme.txt.bak", "README.TXT~", "readme~1.txt"})
        tree.file(name, name);
    SearchRec rec;
    int count = 0;
    for (int code = tree.dos().find_first("*.*", attr_archive, rec); code == dos_ok;
         code = tree.dos().find_next(rec)) {
        const auto host = tree.dos().host_path(rec.name);
        ASSERT_TRUE(host);
        DosFile file;
        ASSERT_TRUE(tree.dos().open(rec.name, file).ok()) << rec.name;
        std::string content;
        ASSERT_TRUE(tree.dos().read_line(file, content).ok());
        EXPECT_EQ(*host, tree.path(content)) << rec.name;
        ++count;
    }
    EXPECT_EQ(count, 7);
}

TEST(DosFind, ChangesBetweenSearchesAreSeen) {
    DosTree tree;
    tree.file("a.txt");
    tree.file("b.txt");
    tree.file("c.txt");
    SearchRec rec;
    ASSERT_EQ(tree.dos().find_first("*.TXT", attr_archive, rec), dos_ok);
    EXPECT_EQ(rec.name, "A.TXT");
    unlink(tree.path("b.txt").c_str());
    tree.file("bb.txt");  // after the find-first: not part of this search
    ASSERT_EQ(tree.dos().find_next(rec), dos_ok);
    EXPECT_EQ(rec.name, "C.TXT");
    EXPECT_EQ(tree.dos().find_next(rec), dos_no_more_files);
    EXPECT_EQ(tree.dos().find_next(rec), dos_no_more_files);
    // A new file is found by name at once, even within the same timestamp tick.
    tree.file("new file.txt");
    EXPECT_EQ(tree.names("NEWFIL~1.TXT", attr_archive), (std::vector<std::string>{"NEWFIL~1.TXT"}));
    EXPECT_EQ(tree.names("*.TXT", attr_archive).size(), 4u);
}

TEST(DosFind, MissesGiveTheirDosCodes) {
    DosTree tree;
    tree.file("a.txt");
    SearchRec rec;
    EXPECT_EQ(tree.dos().find_first("*.DOC", attr_archive, rec), dos_no_more_files);
    EXPECT_EQ(tree.dos().find_first("C:\\NOWHERE\\*.*", attr_archive, rec), dos_path_not_found);
    EXPECT_EQ(tree.dos().find_first("A.TXT\\*.*", attr_archive, rec), dos_path_not_found);
    EXPECT_EQ(tree.dos().find_first("Q:\\*.*", attr_archive, rec), dos_path_not_found);
    EXPECT_EQ(tree.dos().find_first("*.*", attr_volume, rec), dos_no_more_files);
}

// Sizes come whole, a directory's as 0; dates are packed local time, clamped to the
// years DOS can hold.
TEST(DosFind, SizesAreWholeAndDatesPackedAndClamped) {
    DosTree tree;
    tree.file("big.dat");
    ASSERT_EQ(truncate(tree.path("big.dat").c_str(), 5ll << 30), 0);
    tree.file("five.txt", "12345");
    tree.dir("sub");
    SearchRec rec;
    struct SizeCase {
        const char* name;
        std::int64_t size;
    };
    for (const SizeCase& c :
         {SizeCase{"BIG.DAT", 5ll << 30}, SizeCase{"FIVE.TXT", 5}, SizeCase{"SUB", 0}}) {
        ASSERT_EQ(tree.dos().find_first(c.name, attr_directory, rec), dos_ok) << c.name;
        EXPECT_EQ(rec.size, c.size) << c.name;
    }

    std::tm ordinary{};
    ordinary.tm_year = 2021 - 1900;
    ordinary.tm_mon = 5;  // June
    ordinary.tm_mday = 15;
    ordinary.tm_hour = 13;
    ordinary.tm_min = 45;
    ordinary.tm_sec = 31;
    ordinary.tm_isdst = -1;
    struct TimeCase {
        std::time_t time;
        std::uint32_t packed;
    };
    const std::vector<TimeCase> times = {
        {std::mktime(&ordinary),
         (41u << 25) | (6u << 21) | (15u << 16) | (13u << 11) | (45u << 5) | 15u},
        {1, (1u << 21) | (1u << 16)},  // before 1980: 1980-01-01 00:00:00
        {7258118400,                   // the year 2200: 2107-12-31 23:59:58
         (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u},
    };
    for (const TimeCase& c : times) {
        const timeval stamp[2] = {{c.time, 0}, {c.time, 0}};
        utimes(tree.path("five.txt").c_str(), stamp);
        ASSERT_EQ(tree.dos().find_first("FIVE.TXT", attr_archive, rec), dos_ok);
        EXPECT_EQ(rec.time, c.packed) << c.time;
    }
}

TEST(DosFind, AFifoNeverBlocksAListing) {
    DosTree tree;
    mkfifo(tree.path("pipe").c_str(), 0644);
    tree.file("a.txt");
    EXPECT_EQ(tree.find_all("*.*", 0x37), (Found{{"A.TXT", 0x20}, {"PIPE", 0x04}}));
    DosFile file;
    EXPECT_EQ(tree.dos().open("PIPE", file).code, dos_access_denied);
}

TEST(DosFind, TheRealRootListsPromptlyWithPseudoFilesystemsHidden) {
    DosTree tree;
    const auto start = std::chrono::steady_clock::now();
    const Found all = tree.find_all("Z:\\*.*", 0x37);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    for (const char* name : {"PROC", "SYS", "DEV"}) {
        EXPECT_NE(std::find(all.begin(), all.end(), std::pair<std::string, int>{name, 0x16}),
                  all.end())
            << name;
    }
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const auto& e) { return e.first == "."; }),
              0);
    // Passed over by scans, yet an explicit path still works.
    EXPECT_FALSE(tree.names("Z:\\PROC\\SELF", attr_directory | attr_hidden | attr_system).empty());
}

TEST(DosFind, SearchesAreIndependentValues) {
    DosTree tree;
    tree.file("a.txt");
    tree.file("b.txt");
    SearchRec outer, inner;
    ASSERT_EQ(tree.dos().find_first("*.TXT", attr_archive, outer), dos_ok);
    SearchRec copy = outer;
    ASSERT_EQ(tree.dos().find_first("*.TXT", attr_archive, inner), dos_ok);
    ASSERT_EQ(tree.dos().find_next(inner), dos_ok);
    EXPECT_EQ(tree.dos().find_next(inner), dos_no_more_files);
    ASSERT_EQ(tree.dos().find_next(outer), dos_ok);
    EXPECT_EQ(outer.name, "B.TXT");
    ASSERT_EQ(tree.dos().find_next(copy), dos_ok);
    EXPECT_EQ(copy.name, "B.TXT");
}

}  // namespace
}  // namespace goby

namespace goby {
namespace {

TEST(DosDrives, TheStartDirectoryFitsItsFieldOrGetsADriveOfItsOwn) {
    testing::DosTree tree;
    const std::string deep = "averyverylongdirectoryname/second/thirddir/fourth";
    std::string path;
    for (const char* part : {"averyverylongdirectoryname", "/second", "/thirddir", "/fourth"})
        tree.dir(path += part);
    Dos far(DosSetup{{{'C', tree.root()}, {'Z', "/"}}, tree.path(deep), {}, {}});
    EXPECT_EQ(far.current_drive(), 4);
    EXPECT_EQ(far.current_directory(), "D:\\");
    EXPECT_EQ(far.current_directory(3), "C:\\");
    EXPECT_EQ(far.host_path("NEW.TXT"), tree.path(deep) + "/NEW.TXT");

    Dos near(
        DosSetup{{{'C', tree.root()}}, tree.path("averyverylongdirectoryname/second"), {}, {}});
    EXPECT_EQ(near.current_directory(), "C:\\AVERYV~1\\SECOND");
    DosFile file;
    ASSERT_TRUE(near.create("here.txt", file).ok());
    near.close(file);
    EXPECT_EQ(tree.read("averyverylongdirectoryname/second/HERE.TXT"), "");
    EXPECT_EQ(near.host_path("..\\..\\..\\SECOND"), tree.path("SECOND"));  // clamped at the root
    EXPECT_GT(near.free_space(0), 0);
    EXPECT_EQ(near.free_space(26), -1);
    EXPECT_EQ(near.current_directory(26), "");
}

TEST(DosDrives, TheDriveTableComesFromItsSettingOrTheDefaults) {
    using Table = std::vector<std::pair<char, std::string>>;
    EXPECT_EQ(parse_drive_table("c=/srv//data/;bad;Q=relative;Z=/", "/home/me"),
              (Table{{'C', "/srv/data"}, {'Z', "/"}}));
    EXPECT_EQ(parse_drive_table("", "/home/me/"), (Table{{'C', "/home/me"}, {'Z', "/"}}));
}

TEST(DosDrives, AFullDirectoryIsTheDirectoryEveryLookupTakes) {
    testing::DosTree tree;
    tree.dir("work");
    tree.dir("other");
    const Dos dos(
        DosSetup{{{'C', tree.root()}, {'D', tree.path("other")}}, tree.path("work"), {}, {}});
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "C:\\WORK\\"},
        {"c:", "C:\\WORK\\"},
        {"C:\\", "C:\\"},
        {"..\\", "C:\\"},
        {"c:..\\work\\.\\", "C:\\WORK\\"},
        {"d:sub\\", "D:\\SUB\\"},
        {"\\Longdirectory", "C:\\LONGDIRE\\"},
        {"Q:\\", ""},
        {"C:\\W*\\", ""}};
    for (const auto& [directory, full] : cases)
        EXPECT_EQ(dos.full_directory(directory), full) << directory;
}

}  // namespace
}  // namespace goby

namespace goby {
namespace {

// A start directory deleted under the shell is reported, and no drive stands in for it:
// before, C: became the host's root.
TEST(DosDrives, AStartDirectoryThatIsGoneIsReportedAndGivesNoDrive) {
    testing::DosTree tree;
    tree.dir("gone");
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(tree.path("gone").c_str()) != 0 || rmdir(tree.path("gone").c_str()) != 0)
            _exit(10);
        setenv("PWD", tree.path("gone").c_str(), 1);
        unsetenv("GOBY_DRIVES");
        setenv("XDG_STATE_HOME", tree.path("state").c_str(), 1);
        char name[] = "goby";
        char* argv[] = {name, nullptr};
        Dos dos = Dos::from_host(1, argv);
        const bool reported = dos.start_directory() == StartDirectory::gone;
        const bool no_root = dos.host_path("C:\\") == std::nullopt;
        _exit(reported && no_root ? 0 : 11);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    EXPECT_EQ(Dos(DosSetup{{{'C', tree.root()}}, tree.path("gone"), {}, {}}).start_directory(),
              StartDirectory::gone);
    EXPECT_EQ(Dos(DosSetup{{{'C', tree.root()}}, tree.root(), {}, {}}).start_directory(),
              StartDirectory::found);
}

}  // namespace
}  // namespace goby

namespace goby::testing {
namespace {

// Every (name, attribute) a search of names gives.
Found names_found(Dos& dos, const std::string& pattern, std::uint8_t mask) {
    Found found;
    SearchRec rec;
    for (int code = dos.find_first(pattern, mask, rec, FindDetail::names); code == dos_ok;
         code = dos.find_next(rec))
        found.emplace_back(rec.name, rec.attr);
    return found;
}

// A whole search's entries without the read-only bit, which a search of names leaves out.
Found without_read_only(Found found) {
    for (auto& entry : found) entry.second &= ~attr_read_only;
    return found;
}

void fill_special_tree(DosTree& tree, const std::string& at) {
    tree.dir(at + "sub");
    tree.file(at + "plain.txt");
    tree.file(at + "locked.txt", "x", 0444);
    tree.file(at + ".hidden");
    tree.file(at + "tool", "#!/bin/sh\n", 0755);
    tree.dir(at + ".git");
    symlink("sub", tree.path(at + "link").c_str());
    symlink(".", tree.path(at + "loop").c_str());
    symlink("missing", tree.path(at + "dangling").c_str());
    mkfifo(tree.path(at + "pipe").c_str(), 0644);
}

}  // namespace

TEST(DosFind, ASearchOfNamesGivesTheEntriesAWholeSearchGives) {
    DosTree tree;
    fill_special_tree(tree, "");
    tree.dir("deeper");
    fill_special_tree(tree, "deeper/");
    for (const std::string pattern : {"*.*", "*", "DEEPER\\*.*", "DEEPER\\..", "DEEPER\\LOOP"}) {
        for (const std::uint8_t mask : {attr_archive, attr_directory, std::uint8_t{0x37}}) {
            SCOPED_TRACE(pattern + " mask " + std::to_string(mask));
            EXPECT_EQ(names_found(tree.dos(), pattern, mask),
                      without_read_only(tree.find_all(pattern, mask)));
        }
    }
}

TEST(DosFind, DirectoriesReadAheadGiveWhatTheyGiveReadOneByOne) {
    DosTree tree;
    std::vector<std::string> directories;
    for (const std::string name : {"a", "b", "c", "d", "e"}) {
        tree.dir(name);
        fill_special_tree(tree, name + "/");
        directories.push_back("C:\\" + std::string(1, static_cast<char>(name[0] - 32)) + "\\");
    }
    Dos one_by_one(DosSetup{{{'C', tree.root()}}, tree.root(), {}, {}});
    tree.dos().read_ahead(directories);
    for (const std::string& dir : directories) {
        for (const std::uint8_t mask : {attr_archive, attr_directory, std::uint8_t{0x37}}) {
            SCOPED_TRACE(dir + " mask " + std::to_string(mask));
            EXPECT_EQ(names_found(tree.dos(), dir + "*.*", mask),
                      names_found(one_by_one, dir + "*.*", mask));
        }
    }
}

// A table read long after its directory last changed is used again by the next
// search; any change since moves the directory's times, and is read.
TEST(DosFind, AChangeAfterATableIsKeptIsSeen) {
    DosTree tree;
    tree.file("a.txt");
    const timespec an_hour_ago[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, tree.root().c_str(), an_hour_ago, 0), 0);
    EXPECT_EQ(tree.names("*.*", attr_archive), (std::vector<std::string>{"A.TXT"}));
    tree.file("b.txt");
    EXPECT_EQ(tree.names("*.*", attr_archive), (std::vector<std::string>{"A.TXT", "B.TXT"}));
    unlink(tree.path("a.txt").c_str());
    EXPECT_EQ(names_found(tree.dos(), "*.*", attr_archive), (Found{{"B.TXT", attr_archive}}));
}

// A read ahead stands for the directory's stat once, for the search that comes a
// moment after it; any later search, or one after another read, looks again.
TEST(DosFind, AReadAheadStandsForOneSearchAndOnlyForAMoment) {
    DosTree tree;
    AliasStore store("", SaveSteps::of_host());
    DirectoryTable table;
    const auto read_ahead = [&] {
        struct stat st {};
        ASSERT_EQ(stat(tree.root().c_str(), &st), 0);
        DirectoryTable::Read read;
        ASSERT_EQ(DirectoryTable::read_names(tree.root(), 0, true, read), 0);
        table.take_ahead(tree.root(), st, std::move(read), store);
    };
    const auto before = std::chrono::steady_clock::now();
    read_ahead();
    const bool taken = table.stat_ahead().has_value();
    // Unless this thread was held up past the moment itself.
    if (std::chrono::steady_clock::now() - before < std::chrono::milliseconds(100)) {
        EXPECT_TRUE(taken);
    }
    EXPECT_FALSE(table.stat_ahead().has_value());
    read_ahead();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(table.stat_ahead().has_value());
    read_ahead();
    struct stat st {};
    ASSERT_EQ(stat(tree.root().c_str(), &st), 0);
    ASSERT_EQ(table.rebuild(tree.root(), st, store), 0);
    EXPECT_FALSE(table.stat_ahead().has_value());
}

// Times that did not move may hide a change made within their tick: a directory read
// with the same stat, its names looked up in the table, still sees new, gone and
// renamed names and new programs, with a few names looked at in turn and with many
// looked at on helpers.
TEST(DosFind, AReadAgainWithTheSameTimesSeesAChangeWithinTheirTick) {
    for (const auto& [dotless, others] : {std::pair{3, 0}, {3, 4200}, {1500, 4200}}) {
        SCOPED_TRACE(std::to_string(dotless) + " dotless, " + std::to_string(others) + " others");
        DosTree tree;
        for (int i = 0; i < dotless; ++i) tree.file("tool" + std::to_string(i));
        for (int i = 0; i < others; ++i) tree.file("n" + std::to_string(i) + ".txt");
        tree.file("long name.txt");
        AliasStore store("", SaveSteps::of_host());
        WorkerPool helpers(3);
        DirectoryTable table;
        struct stat st {};
        ASSERT_EQ(stat(tree.root().c_str(), &st), 0);
        ASSERT_EQ(table.rebuild(tree.root(), st, store, &helpers), 0);
        const auto first = table.shared_listing();
        ASSERT_EQ(table.rebuild(tree.root(), st, store, &helpers), 0);
        EXPECT_EQ(table.shared_listing(), first) << "the same names made a new table";
        chmod(tree.path("tool2").c_str(), 0755);
        ASSERT_EQ(table.rebuild(tree.root(), st, store, &helpers), 0);
        EXPECT_NE(table.find_alias("TOOL2.EXE"), nullptr);
        EXPECT_EQ(table.host_name(*table.find_alias("LONGNA~1.TXT")), "long name.txt");
        tree.file("b.txt");
        ASSERT_EQ(table.rebuild(tree.root(), st, store, &helpers), 0);
        EXPECT_NE(table.find_alias("B.TXT"), nullptr);
        unlink(tree.path("b.txt").c_str());
        ASSERT_EQ(table.rebuild(tree.root(), st, store, &helpers), 0);
        EXPECT_EQ(table.find_alias("B.TXT"), nullptr);
        // As many names as before, one of them new.
        rename(tree.path("tool0").c_str(), tree.path("c.txt").c_str());
        ASSERT_EQ(table.rebuild(tree.root(), st, store, &helpers), 0);
        EXPECT_NE(table.find_alias("C.TXT"), nullptr);
        EXPECT_EQ(table.find_alias("TOOL0"), nullptr);
    }
}

// A directory read again with the same names keeps its table; a name that became a
// program or a directory since is read as what it is now.
TEST(DosFind, AReadOfTheSameNamesKeepsTheirAliasesAndSeesNewKinds) {
    DosTree tree;
    tree.file("long name one.txt");
    tree.file("long name two.txt");
    tree.file("tool");
    tree.file("thing");
    const std::vector<std::string> before = tree.names("*.*", attr_archive);
    EXPECT_EQ(tree.names("*.*", attr_archive), before);
    EXPECT_EQ(before, (std::vector<std::string>{"LONGNA~1.TXT", "LONGNA~2.TXT", "THING", "TOOL"}));
    chmod(tree.path("tool").c_str(), 0755);
    EXPECT_EQ(tree.names("*.*", attr_archive),
              (std::vector<std::string>{"LONGNA~1.TXT", "LONGNA~2.TXT", "THING", "TOOL.EXE"}));
    unlink(tree.path("thing").c_str());
    tree.dir("thing");
    EXPECT_EQ(names_found(tree.dos(), "*.*", attr_archive | attr_directory),
              (Found{{"LONGNA~1.TXT", attr_archive},
                     {"LONGNA~2.TXT", attr_archive},
                     {"THING", attr_directory},
                     {"TOOL.EXE", attr_archive}}));
}

}  // namespace goby::testing
