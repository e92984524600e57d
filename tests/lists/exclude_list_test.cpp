#include "lists/exclude_list.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "names/host_tree.h"
#include "platform/headless_machine.h"
#include "screen/screen.h"

namespace goby {
namespace {

using test_trees::HostTree;

// CR LF lines.
std::string lines(const std::vector<std::string>& texts) {
    std::string bytes;
    for (const std::string& t : texts) bytes += t + "\r\n";
    return bytes;
}

std::vector<std::string> numbered(const std::string& stem, int first, int last) {
    std::vector<std::string> texts;
    for (int i = first; i <= last; ++i) texts.push_back(stem + std::to_string(i));
    return texts;
}

ExcludeList list_of(const std::vector<std::string>& texts) {
    ExcludeList list{};
    for (std::size_t i = 0; i < texts.size(); ++i) list[i] = texts[i];
    return list;
}

struct HostFile {
    std::string path;  // relative to C:\, with "/"
    std::string bytes;
};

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
    twenty_five.insert(twenty_five.begin() + 3, "");
    twenty_five.insert(twenty_five.begin() + 10, "");
    const std::string sixty = "c:\\a\\" + std::string(51, 'b') + ".bak";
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
    for (const LoadCase& c : cases) {
        HostTree tree;
        tree.dir("WORK");
        tree.dir("LISTS");
        for (const HostFile& f : c.files) std::ofstream(tree.host(f.path), std::ios::binary) << f.bytes;
        Dos dos = test_trees::dos_over(tree, "", c.environment);
        HeadlessMachine machine(dos);
        Screen screen(machine);
        ExcludeList list = list_of(c.before);
        EXPECT_EQ(load_exclude_list(screen, list, "C:\\WORK\\", c.at_start, c.name), c.expected_name)
            << c.what;
        EXPECT_EQ(list, list_of(c.expected)) << c.what;
        EXPECT_TRUE(machine.tones().empty()) << c.what;
    }
}

}  // namespace
}  // namespace goby
