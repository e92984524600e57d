/*
 * Checks the text rules for DOS paths: upper-casing, finding separators, splitting, walking a
 * semicolon list and shortening a path for display. The functions take and return plain strings,
 * so no directory or Dos is needed. Most groups run a table of rows and print the input of a row
 * that fails.
 */
#include "names/paths.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace goby {
namespace {

TEST(Paths, UpperCaseTouchesOnlyAsciiLetters) {
    EXPECT_EQ(upper_case("c:\\util\\pkzip"), "C:\\UTIL\\PKZIP");
    // The bytes above ASCII stay as they are, and so do the signs that sit right beside the letter
    // ranges, such as @ and [ or the backquote and {.
    EXPECT_EQ(upper_case("r\xE9sum\xFC{}~`@[]"), "R\xE9SUM\xFC{}~`@[]");
    EXPECT_EQ(upper_case(""), "");
    // A locale must not change the rule: Turkish maps i to a dotted capital.
    if (std::setlocale(LC_CTYPE, "tr_TR.ISO-8859-9") != nullptr) {
        EXPECT_EQ(upper_case("mini.zip"), "MINI.ZIP");
        // The locale belongs to the whole process, so it is put back before other tests run.
        std::setlocale(LC_CTYPE, "C");
    }
    // The result is cut at 255 characters, so 45 of the 300 are lost.
    EXPECT_EQ(upper_case(std::string(300, 'a')), std::string(255, 'A'));
}

TEST(Paths, TestsForWildcardsAndPaths) {
    struct Case {
        const char* name;
        bool wildcard, path;
        int last;
    };
    // last counts from one, with 0 for no separator. In C:\A\B the last backslash is the fifth
    // character, which gives 5; in X\Y:Z the colon is the fourth, which gives 4. It is also the
    // length of the directory part.
    const Case cases[] = {
        {"DATA?.ZIP", true, false, 0}, {"DATA.ZIP", false, false, 0}, {"*.*", true, false, 0},
        {"C:DATA", false, true, 2},    {"C:\\A\\B", false, true, 5},  {"C:B", false, true, 2},
        {"B", false, false, 0},        {"", false, false, 0},         {"\\", false, true, 1},
        {"A:\\*.ZIP", true, true, 3},  {"X\\Y:Z", false, true, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(has_wildcard(c.name), c.wildcard) << c.name;
        EXPECT_EQ(has_path(c.name), c.path) << c.name;
        EXPECT_EQ(last_separator(c.name), c.last) << c.name;
    }
}

TEST(Paths, DirectoryPartAndSplitPath) {
    struct Case {
        const char* name;
        const char* directory_part;
        SplitPath split;
    };
    // The directory part keeps its closing separator, so both halves joined give the name back. A
    // colon separates wherever it stands: C:\A:B splits into C:\A: and B.
    const Case cases[] = {
        {"A:\\ZIPS\\X.ZIP", "A:\\ZIPS\\", {"A:\\ZIPS\\", "X.ZIP"}},
        {"C:X.ZIP", "C:", {"C:", "X.ZIP"}},
        {"X.ZIP", "", {"", "X.ZIP"}},
        {"C:\\UTIL\\PK.EXE", "C:\\UTIL\\", {"C:\\UTIL\\", "PK.EXE"}},
        {"\\PK.EXE", "\\", {"\\", "PK.EXE"}},
        {"C:\\UTIL\\", "C:\\UTIL\\", {"C:\\UTIL\\", ""}},
        {"C:\\", "C:\\", {"C:\\", ""}},
        {"C:", "C:", {"C:", ""}},
        {"", "", {"", ""}},
        {"C:\\A:B", "C:\\A:", {"C:\\A:", "B"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(directory_part(c.name), c.directory_part) << c.name;
        const SplitPath split = split_path(c.name);
        EXPECT_EQ(split.directory, c.split.directory) << c.name;
        EXPECT_EQ(split.file, c.split.file) << c.name;
    }
}

TEST(Paths, AddBackslash) {
    EXPECT_EQ(add_backslash(""), "\\");
    EXPECT_EQ(add_backslash("C:"), "C:\\");
    EXPECT_EQ(add_backslash("C:\\"), "C:\\");
    EXPECT_EQ(add_backslash("C:\\WORK"), "C:\\WORK\\");
    // A name of 255 characters comes back without the backslash, as one more would make 256.
    EXPECT_EQ(add_backslash(std::string(255, 'A')), std::string(255, 'A'));
}

TEST(Paths, SearchListWalk) {
    struct Case {
        const char* list;
        const char* first;
        const char* rest;
    };
    // Only the first semicolon is used up. A;;B leaves ;B, so the empty entry turns up on the next
    // step. Blanks and case are kept.
    const Case cases[] = {
        {"C:\\DOS;C:\\UTIL", "C:\\DOS", "C:\\UTIL"},
        {"C:\\UTIL", "C:\\UTIL", ""},
        {";C:\\UTIL", "", "C:\\UTIL"},
        {"A;;B", "A", ";B"},
        {"A;", "A", ""},
        {"", "", ""},
        {" c:\\x ;y", " c:\\x ", "y"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(first_path_entry(c.list), c.first) << c.list;
        EXPECT_EQ(drop_path_entry(c.list), c.rest) << c.list;
    }

    std::string list = "C:\\DOS;;C:\\UTIL;";
    std::vector<std::string> walked;
    // The list shrinks to ;C:\UTIL; then C:\UTIL; and then nothing. The empty entry in the middle
    // is seen, but the semicolon at the end adds none.
    while (!list.empty()) {
        walked.push_back(first_path_entry(list));
        list = drop_path_entry(list);
    }
    EXPECT_EQ(walked, (std::vector<std::string>{"C:\\DOS", "", "C:\\UTIL"}));
}

TEST(Paths, ShownPathKeepsTheEnd) {
    struct Case {
        const char* path;
        std::size_t width;
        const char* shown;
    };
    // The second path has exactly 25 characters and is shown whole. The third has 26, so three
    // dots and its last 22 characters are shown. A width of 2 has no room for dots and gives just
    // the last two characters.
    const Case cases[] = {
        {"C:\\WORK\\", 25, "C:\\WORK\\"},
        {"C:\\ABCDEFGHIJKLMNOPQRSTU\\", 25, "C:\\ABCDEFGHIJKLMNOPQRSTU\\"},
        {"C:\\ABCDEFGHIJKLMNOPQRSTUV\\", 25, "...BCDEFGHIJKLMNOPQRSTUV\\"},
        {"C:\\PROJECTS\\GOBY\\SRC\\PLATFORM\\", 25, "...CTS\\GOBY\\SRC\\PLATFORM\\"},
        {"C:\\LONG\\", 2, "G\\"},
    };
    for (const Case& c : cases) {
        const std::string shown = shown_path(c.path, c.width);
        EXPECT_EQ(shown, c.shown) << c.path;
        EXPECT_LE(shown.size(), c.width);
    }
}

}  // namespace
}  // namespace goby
