/*
 * Checks that a DOS directory is read into a list of entries, that the list can be put in order by
 * name or by extension, and that the flags of marked files follow a separate list of marks. The
 * ordering tests fill the list by hand and compare it with a plain insertion walk. The directory
 * tests create host files in the headless machine's scratch directory, read them through C: and
 * look at both the entries and the screen. Marks have positions counted from 1, with 0 for not
 * found, while the arrays behind them are indexed from 0.
 */
#include "filelist/file_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <list>
#include <memory_resource>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/terminal/headless_machine.h"
#include "screen/screen.h"

namespace goby {
namespace {

std::vector<std::string> names_of(const Ordering& ordering) {
    std::vector<std::string> names;
    for (const FileEntry& e : ordering) names.push_back(e.name.str());
    return names;
}

// The insertion walk, literally: from the first entry forwards while the new key is
// greater, then in before the entry where the walk stopped.
template <typename Key>
std::vector<FileEntry> insertion_walk(const std::vector<FileEntry>& read, Key key) {
    std::list<FileEntry> ordering;
    for (const FileEntry& entry : read) {
        // The strict comparison stops the walk at the first entry with an equal key, so among
        // equals the one read last stands first: B.BAS, D.BAS and E.BAS, keyed by extension, come
        // out as E, D, B.
        auto at = ordering.begin();
        while (at != ordering.end() && key(entry.name.str()) > key(at->name.str())) ++at;
        ordering.insert(at, entry);
    }
    return {ordering.begin(), ordering.end()};
}

// Given both ends, std::equal also fails when the lengths differ, so a lost or extra entry is
// caught. Comparing the flag too shows that an entry moved as a whole.
bool same_entries(const Ordering& a, const std::vector<FileEntry>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const FileEntry& x, const FileEntry& y) {
                          return x.name == y.name.str() && x.marked == y.marked;
                      });
}

// A search gives a directory's names once each, ascending. Either order, reached from
// the names as read or from the other order (F2), is the insertion walk's.
TEST(Orderings, MatchTheInsertionWalkFromTheReadAndFromTheOtherOrder) {
    const std::vector<std::string> pool = {"A.BAS", "B.BAS",   "C",      "D",    "A",     "E.TXT",
                                           "F.T",   "G.",      "H.BAS",  "Z.C",  "A.C",   "MAKE",
                                           "X.TXT", "~~~.~~~", "\xE9.Z", "B.B",  "B.BA",  "R.EXE",
                                           "S.EXE", "READ.ME", "X.BAS",  "\x7F", "Q.BAS", "P.TXT"};
    const auto by_name = [](const std::string& n) { return n; };
    const auto by_extension = [](const std::string& n) { return std::string(extension_key(n)); };
    // The fixed seed repeats the same shuffles on each run with a given library, so a failing
    // round can be found again by its number.
    std::mt19937 random(4);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<std::string> names = pool;
        std::shuffle(names.begin(), names.end(), random);
        // The sizes run from 0 to 24, from the empty list to the whole pool of 24 names. A larger
        // size would pad the list with empty names and break the rule that names differ.
        names.resize(static_cast<std::size_t>(round % 25));
        // Strings compare bytes as unsigned values, so \xE9.Z comes after ~~~.~~~ and \x7F.
        std::sort(names.begin(), names.end());
        // The flag tells the entries apart as they move.
        std::vector<FileEntry> read;
        for (std::size_t i = 0; i < names.size(); ++i)
            read.push_back({Text<25>(names[i]), static_cast<std::uint8_t>(i)});
        // The names are read ascending and differ, so the name walk returns them unchanged, while
        // the extension walk reverses those that share an extension.
        const std::vector<FileEntry> name_walk = insertion_walk(read, by_name);
        const std::vector<FileEntry> extension_walk = insertion_walk(read, by_extension);

        FileList list;
        list.ordering.assign(read.begin(), read.end());
        put_in_order(list, sort_by_extension);
        EXPECT_TRUE(same_entries(list.ordering, extension_walk));
        EXPECT_EQ(list.order, sort_by_extension);
        put_in_order(list, sort_by_name);
        EXPECT_TRUE(same_entries(list.ordering, name_walk));
        put_in_order(list, sort_by_extension);
        EXPECT_TRUE(same_entries(list.ordering, extension_walk));

        // The entries are put back as read, but list.order still says extension from the step
        // before. Asking for names must leave the entries as they are and set list.order.
        list.ordering.assign(read.begin(), read.end());
        put_in_order(list, sort_by_name);
        EXPECT_TRUE(same_entries(list.ordering, name_walk));
        EXPECT_EQ(list.order, sort_by_name);
    }
}

// The key starts at the first dot, not the last, and holds up to four characters with the dot:
// A.B.C.D gives .B.C. A name without a dot has an empty key, which sorts ahead of the lone dot of
// "A.".
TEST(Orderings, ExtensionKeyAndByteOrder) {
    EXPECT_EQ(extension_key("REPORT.TXT"), ".TXT");
    EXPECT_EQ(extension_key("MAKE"), "");
    EXPECT_EQ(extension_key("A.B.C.D"), ".B.C");
    EXPECT_EQ(extension_key("A."), ".");

    FileList list;
    // By byte value B is 0x42, a is 0x61, ~ is 0x7E and the last name begins with 0xE9. Compared
    // as signed chars, 0xE9 would be negative and come first.
    for (const char* name : {"\xE9.TXT", "~~~~~~~~.~~~", "B.TXT", "a.TXT"}) {
        list.ordering.push_back({Text<25>(name), 0});
    }
    put_in_order(list, sort_by_name);
    EXPECT_EQ(names_of(list.ordering),
              (std::vector<std::string>{"B.TXT", "a.TXT", "~~~~~~~~.~~~", "\xE9.TXT"}));
}

// A machine whose C: is a temporary directory, with a file list over it.
struct DirectoryTest : testing::Test {
    DirectoryTest() : screen(machine), root(machine.scratch_root()) {
        init_screen(screen);
        machine.set_text_mode();
        init_file_list(files);
    }

    // Makes the host directories on the way, so sub/inner.txt needs no setup. The temporary stream
    // closes at the end of its statement, so the file is complete on disk before a test reads the
    // directory.
    void file(const std::string& host_name, std::size_t size = 0) {
        std::filesystem::create_directories(
            std::filesystem::path(root + "/" + host_name).parent_path());
        std::ofstream(root + "/" + host_name) << std::string(size, 'x');
    }

    // Declared ahead of screen and root, which are built from it: members are constructed in this
    // order and destroyed in reverse.
    HeadlessMachine machine;
    Screen screen;
    std::string root;
    FileListState files;
};

// Of the eight files, .bashrc and the one inside sub are left out, as are the directories
// themselves, and the long name appears under a short 8.3 alias. The second read replaces the
// entries instead of adding to them, and takes its order from files.sort_order, which has to be
// set before the call.
TEST_F(DirectoryTest, ReadsOrdinaryFilesInTheOrderShown) {
    for (const char* name : {"zeta.bas", "ALPHA.BAS", "readme", "notes.txt", "Makefile",
                             "a long name.text", ".bashrc", "sub/inner.txt"}) {
        file(name);
    }
    std::filesystem::create_directories(root + "/emptydir");
    ASSERT_TRUE(read_directory(files, screen, "C:\\"));
    EXPECT_EQ(names_of(files.list.ordering),
              (std::vector<std::string>{"ALONGN~1.TEX", "ALPHA.BAS", "MAKEFILE", "NOTES.TXT",
                                        "README", "ZETA.BAS"}));
    // No extension first; of the two .BAS files the one found first stands second.
    const std::vector<std::string> by_extension = {"README",    "MAKEFILE",     "ZETA.BAS",
                                                   "ALPHA.BAS", "ALONGN~1.TEX", "NOTES.TXT"};
    files.sort_order = sort_by_extension;
    ASSERT_TRUE(read_directory(files, screen, "C:\\"));
    EXPECT_EQ(names_of(files.list.ordering), by_extension);
    EXPECT_EQ(files.list.order, sort_by_extension);
    EXPECT_EQ(files.files_found, 6);
    EXPECT_EQ(files.list.directory, "C:\\");
    // Columns count from 1 and the string from 0, so offset 65 is column 66, where the count
    // starts.
    EXPECT_EQ(machine.row_text(4).substr(65, 12), "6           ");
}

TEST_F(DirectoryTest, CountStartsOnBlankedCells) {
    // Old digits fill columns 66 to 76. If they were not blanked, writing 1 over them would leave
    // 12345678901 standing.
    write_at(screen, 66, 4, "12345678901");
    put_attr(screen, 76, 4, 0x4C);
    file("only.txt");
    ASSERT_TRUE(read_directory(files, screen, "C:\\"));
    EXPECT_EQ(machine.row_text(4).substr(65, 12), "1           ");
    EXPECT_EQ(machine.attr_at(76, 4), attr_normal);  // the blanks are written in the text colour
}

// A directory with nothing but a subdirectory and a dot file reads like one that does not exist:
// the result is false, the count is blank and the earlier entries stay. A caller has to look at
// the result first, since the ordering may still belong to another directory.
TEST_F(DirectoryTest, NoOrdinaryFilesReadsAsEmptyAndKeepsTheOrdering) {
    std::filesystem::create_directories(root + "/dir/sub");
    std::ofstream(root + "/dir/.hidden") << "x";
    files.list.ordering.push_back({Text<25>("OLD.TXT"), 0});
    EXPECT_FALSE(read_directory(files, screen, "C:\\DIR\\"));
    EXPECT_FALSE(read_directory(files, screen, "C:\\NOWHERE\\"));
    EXPECT_EQ(names_of(files.list.ordering), (std::vector<std::string>{"OLD.TXT"}));
    EXPECT_EQ(machine.row_text(4).substr(65, 12), std::string(12, ' '));
}

// Heap memory that runs out at a chosen allocation and stays out.
class RunningOutResource : public std::pmr::memory_resource {
  public:
    // Gives out at most bytes at a time.
    explicit RunningOutResource(std::size_t bytes) : bytes_left_(bytes) {}

  private:
    // Limits the bytes held at one moment, as do_deallocate gives them back; a container that
    // takes its new block before freeing the old one needs room for both. The limit is tested
    // before the subtraction because bytes_left_ is unsigned and would wrap.
    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        if (bytes > bytes_left_) throw std::bad_alloc();
        bytes_left_ -= bytes;
        // The upstream is named outright because the default resource is this very object while
        // file_list_over builds its list.
        return std::pmr::new_delete_resource()->allocate(bytes, alignment);
    }
    void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override {
        bytes_left_ += bytes;
        std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
    }
    // Two of these are not interchangeable even with equal budgets: a block must go back to the
    // object that counted it.
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }
    std::size_t bytes_left_;
};

// A file list whose ordering draws on memory: it keeps the resource they were made
// with, whatever is assigned to them later.
FileListState file_list_over(std::pmr::memory_resource& memory) {
    // The former default is put back before the return, so other allocations in the test are not
    // counted. Moving the list out keeps its resource, so memory must outlive the result; the test
    // declares it first.
    std::pmr::memory_resource* const heap = std::pmr::set_default_resource(&memory);
    FileListState files;
    std::pmr::set_default_resource(heap);
    return files;
}

TEST_F(DirectoryTest, RunningOutOfMemoryKeepsTheFilesReadAndSaysSo) {
    // Forty files, F10 to F49, of which the 13 with a number divisible by 3 are .BAS. Two digits
    // throughout make name order the same as number order.
    for (int i = 10; i < 50; ++i) file("f" + std::to_string(i) + (i % 3 == 0 ? ".bas" : ".txt"));
    ASSERT_TRUE(read_directory(files, screen, "C:\\"));
    const std::vector<std::string> all = names_of(files.list.ordering);
    const std::string row_6 = machine.row_text(6);
    // Less than the ordering needs for every file, so memory runs out while it is filled,
    // whether or not it could take room for all at once.
    const std::vector<std::size_t> budgets{0, 14, 60, 200, 450};
    // Carries the number kept from one budget to the next. By name a larger budget must not keep
    // fewer files, so the budgets have to ascend and the name order has to run first.
    std::size_t kept_before = 0;
    for (const int sort_order : {sort_by_name, sort_by_extension}) {
        for (const std::size_t bytes : budgets) {
            SCOPED_TRACE("bytes " + std::to_string(bytes));
            RunningOutResource memory(bytes);
            FileListState limited = file_list_over(memory);
            limited.sort_order = sort_order;
            // True even with a budget of 0: the result tells that files were found, not that they
            // fitted.
            EXPECT_TRUE(read_directory(limited, screen, "C:\\"));

            std::vector<std::string> kept = names_of(limited.list.ordering);
            EXPECT_LT(kept.size(), all.size());
            if (sort_order == sort_by_name) {
                EXPECT_GE(kept.size(), kept_before);
            }
            kept_before = kept.size();
            EXPECT_EQ(limited.files_found, static_cast<int>(kept.size()));
            // The files found first, in the order shown.
            EXPECT_TRUE(std::is_sorted(
                kept.begin(), kept.end(), [&](const std::string& a, const std::string& b) {
                    return sort_order == sort_by_name ? a < b : extension_key(a) < extension_key(b);
                }));
            // Back in name order, since the question is now which files were kept: they must be
            // the first ones of the full list.
            std::sort(kept.begin(), kept.end());
            EXPECT_EQ(kept, std::vector<std::string>(all.begin(),
                                                     all.begin() + static_cast<long>(kept.size())));

            ASSERT_FALSE(machine.held_screens().empty());
            EXPECT_EQ(row_text_of(machine.held_screens().back(), 6).substr(1, 55),
                      "Not enough memory: only part of the directory was read ");
            EXPECT_EQ(machine.tones().back(), (Tone{300, 50, 2000}));
            // The held screen shows the message, and by now row 6 has its former text back.
            EXPECT_EQ(machine.row_text(6), row_6);
        }
    }
    EXPECT_GT(kept_before, 0u);
    // Five budgets in two orders make 10 short reads with one tone each; the full read at the
    // start adds none.
    EXPECT_EQ(machine.tones().size(), budgets.size() * 2);
}

// A mark belongs to a file: another directory's file of the name is not marked, and
// the file's own mark counts however its directory was spelt.
TEST_F(DirectoryTest, OnlyTheFilesTheMarksNameReadInMarked) {
    file("a.txt");
    file("b.txt");
    file("c.txt");
    file("sub/a.txt");
    add_mark(files.marks, "A.TXT", "D:\\ELSEWHERE\\");
    add_mark(files.marks, "A.TXT", "C:\\SUB\\");
    add_mark(files.marks, "b.txt", "c:");
    add_mark(files.marks, "C.TXT", "C:\\SUB\\..\\");
    ASSERT_TRUE(read_directory(files, screen, "C:\\"));
    EXPECT_EQ(names_of(files.list.ordering), (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT"}));
    EXPECT_EQ(files.list.ordering[0].marked, 0);
    EXPECT_EQ(files.list.ordering[1].marked, 1);
    EXPECT_EQ(files.list.ordering[2].marked, 1);
    put_in_order(files.list, sort_by_extension);
    EXPECT_EQ(files.list.ordering[0].marked, 1);  // C.TXT, found last
    EXPECT_EQ(files.list.ordering[2].marked, 0);  // A.TXT

    ASSERT_TRUE(read_directory(files, screen, "C:\\SUB\\"));
    EXPECT_EQ(files.list.ordering[0].marked, 1);
}

TEST_F(DirectoryTest, LongPathsAreSearchedAndKeptWhole) {
    // Eight letters to a part fit the 8.3 form, so the path keeps its full 39 characters.
    const std::string deep = "aaaaaaaa/bbbbbbbb/cccccccc/dddddddd";
    file(deep + "/deep.txt", 5);
    const std::string path = "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\";
    ASSERT_TRUE(read_directory(files, screen, path));
    EXPECT_EQ(files.list.directory, path);
    EXPECT_EQ(file_size(machine.dos(), path + "DEEP.TXT"), 5);
}

// A pattern is accepted, and B*.* finds BIG.DAT. Since 0 stands for no match, it does not tell a
// missing file from an empty one.
TEST_F(DirectoryTest, FileSizeOfTheFirstMatchOrZero) {
    file("big.dat", 1234);
    EXPECT_EQ(file_size(machine.dos(), "C:\\BIG.DAT"), 1234);
    EXPECT_EQ(file_size(machine.dos(), "C:\\B*.*"), 1234);
    EXPECT_EQ(file_size(machine.dos(), "C:\\GONE.DAT"), 0);
}

TEST(MarkList, MarkedPathsFindTheLowestEntryOfAFileHoweverItIsSpelt) {
    HeadlessMachine machine;
    MarkList marks;
    add_mark(marks, "A.TXT", "C:\\");
    add_mark(marks, "b.txt", "c:");
    add_mark(marks, "A.TXT", "Q:\\");  // no drive: its spelling stands
    add_mark(marks, "A.TXT", "C:\\SUB\\..\\");
    // C:\A.TXT is held at 1 and 4, C:\B.TXT at 2 and Q:\A.TXT at 3. Later answers follow removed
    // and added, not marks, which keeps its four entries here; code that changes the list has to
    // report the same change to held.
    MarkedPaths held(machine.dos(), marks);
    EXPECT_EQ(held.find_mark("C:\\A.TXT"), 1);
    EXPECT_EQ(held.find_mark("C:\\B.TXT"), 2);
    EXPECT_EQ(held.find_mark("Q:\\A.TXT"), 3);
    EXPECT_EQ(held.find_mark("C:\\SUB\\A.TXT"), 0);
    EXPECT_EQ(marked_path(machine.dos(), "a.txt", ".\\"), "C:\\A.TXT");
    // The later positions move down by one: B.TXT to 1, Q:\A.TXT to 2 and the second C:\A.TXT from
    // 4 to 3.
    held.removed(1);
    EXPECT_EQ(held.find_mark("C:\\A.TXT"), 3);  // the other spelling, one place up
    held.removed(3);
    EXPECT_EQ(held.find_mark("C:\\A.TXT"), 0);
    held.added("C:\\A.TXT");
    EXPECT_EQ(held.find_mark("C:\\A.TXT"), 3);
}

TEST(MarkList, AddFindRemove) {
    HeadlessMachine machine;
    const Dos& dos = machine.dos();
    MarkList marks;
    EXPECT_TRUE(add_mark(marks, "A.TXT", "C:\\"));
    EXPECT_TRUE(add_mark(marks, "B.TXT", "C:\\"));
    EXPECT_TRUE(add_mark(marks, "A.TXT", "D:\\"));
    EXPECT_EQ(find_mark(dos, marks, "A.TXT", "C:\\"), 1);
    EXPECT_EQ(find_mark(dos, marks, "a.txt", "c:"), 1);  // the file, however spelt
    EXPECT_EQ(find_mark(dos, marks, "A.TXT", "C:\\SUB\\"), 0);
    EXPECT_EQ(find_mark(dos, marks, "A.TXT", "D:\\"), 3);

    // The entries behind the removed one close up, so positions found earlier go stale: D:\'s
    // A.TXT moves from 3 to 2.
    remove_mark(marks, 1);
    ASSERT_EQ(marks.mark_count, 2);
    EXPECT_EQ(marks.entries[0].name, "B.TXT");
    EXPECT_EQ(marks.entries[1].directory, "D:\\");
    EXPECT_EQ(find_mark(dos, marks, "A.TXT", "D:\\"), 2);
    EXPECT_EQ(find_mark(dos, marks, "A.TXT", "C:\\"), 0);
    // Positions 0 and 3 lie outside the two marks and are ignored, so the 0 of a failed find_mark
    // removes nothing.
    remove_mark(marks, 0);
    remove_mark(marks, 3);
    EXPECT_EQ(marks.mark_count, 2);

    // Names and paths are held whole: a cut one names another file.
    add_mark(marks, std::string(50, 'N'), std::string(120, 'D'));
    EXPECT_EQ(marks.entries[2].name.size(), 50u);
    EXPECT_EQ(marks.entries[2].directory.size(), 120u);
}

TEST(MarkList, The301stMarkIsRefused) {
    MarkList marks;
    for (int i = 0; i < mark_capacity; ++i) {
        ASSERT_TRUE(add_mark(marks, "F" + std::to_string(i), "C:\\"));
    }
    EXPECT_FALSE(add_mark(marks, "EXTRA", "C:\\"));
    EXPECT_EQ(marks.mark_count, mark_capacity);
    // The unnamed machine lasts until the full expression ends, after find_mark has returned its
    // number.
    EXPECT_EQ(find_mark(HeadlessMachine().dos(), marks, "EXTRA", "C:\\"), 0);
    EXPECT_EQ(marks.entries[mark_capacity - 1].name, "F299");
}

TEST(MarkFlags, SetMarkedFindsTheNameInEitherOrderAndRefreshRecomputes) {
    FileList list;
    for (const char* name : {"A.TXT", "B.BAS", "C", "D.BAS", "E.BAS"})
        list.ordering.push_back({Text<25>(name), 0});
    set_marked(list, "D.BAS", 1);
    set_marked(list, "NONE", 1);
    set_marked(list, "E.BAS.LONGER", 1);  // not E.BAS, whatever its first twelve say
    EXPECT_EQ(list.ordering[3].marked, 1);
    EXPECT_EQ(std::count_if(list.ordering.begin(), list.ordering.end(),
                            [](const FileEntry& e) { return e.marked == 1; }),
              1);
    put_in_order(list, sort_by_extension);
    EXPECT_EQ(names_of(list.ordering),
              (std::vector<std::string>{"C", "E.BAS", "D.BAS", "B.BAS", "A.TXT"}));
    EXPECT_EQ(list.ordering[2].marked, 1);  // the flag moves with its file
    // Leaves a 1 on the entries other than D.BAS, so the zeros after the refresh show that stale
    // flags are taken away as well.
    for (const char* name : {"C", "E.BAS", "B.BAS", "A.TXT"}) set_marked(list, name, 1);
    set_marked(list, "D.BAS", 0);
    EXPECT_EQ(list.ordering[1].marked, 1);
    EXPECT_EQ(list.ordering[2].marked, 0);
    EXPECT_EQ(list.ordering[4].marked, 1);

    HeadlessMachine machine;
    MarkList marks;
    add_mark(marks, "C", "Z:\\");
    add_mark(marks, "B.BAS", "C:\\ELSE\\");
    add_mark(marks, "a.txt", "c:");
    refresh_marks(machine.dos(), marks, "C:\\", list.ordering);
    EXPECT_EQ(list.ordering[0].marked, 0);  // Z:'s C is another file
    EXPECT_EQ(list.ordering[2].marked, 0);  // D.BAS
    EXPECT_EQ(list.ordering[3].marked, 0);  // another directory's B.BAS
    EXPECT_EQ(list.ordering[4].marked, 1);  // A.TXT, its directory spelt otherwise
    // The entries hold no directory of their own; the one passed in decides whose files they are,
    // so C now matches the mark in Z:\.
    refresh_marks(machine.dos(), marks, "Z:\\", list.ordering);
    EXPECT_EQ(list.ordering[0].marked, 1);
}

}  // namespace
}  // namespace goby
