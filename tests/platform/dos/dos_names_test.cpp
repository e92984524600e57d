#include "platform/dos/dos_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "platform/dos/dos_fixture.h"

namespace goby {
namespace {

using testing::DosTree;

// The DOS name a host file gets among its siblings.
std::map<std::string, std::string> aliases_of(const std::vector<std::string>& host_names) {
    DosTree tree;
    for (const auto& name : host_names) tree.file(name);
    std::map<std::string, std::string> out;
    for (const auto& name : host_names)
        out[name] = tree.dos().dos_path(tree.path(name)).value_or("?");
    return out;
}

TEST(DosNames, AliasesFollowTheWindows95Rules) {
    struct Case {
        std::vector<std::string> siblings;
        std::string host;
        std::string dos;
    };
    const std::vector<Case> cases = {
        {{"readme.txt"}, "readme.txt", "C:\\README.TXT"},
        {{"readme.txt", "README.TXT"}, "readme.txt", "C:\\README~1.TXT"},
        {{"readme.txt", "README.TXT"}, "README.TXT", "C:\\README.TXT"},
        {{"Makefile", "makefile"}, "Makefile", "C:\\MAKEFILE"},
        {{"Makefile", "makefile"}, "makefile", "C:\\MAKEFI~1"},
        {{"Program Files", "PROGRA~1"}, "PROGRA~1", "C:\\PROGRA~1"},
        {{"Program Files", "PROGRA~1"}, "Program Files", "C:\\PROGRA~2"},
        {{"CMakeLists.txt"}, "CMakeLists.txt", "C:\\CMAKEL~1.TXT"},
        {{".bashrc"}, ".bashrc", "C:\\BASHRC~1"},
        {{".txt"}, ".txt", "C:\\TXT~1"},
        {{"archive.tar.gz"}, "archive.tar.gz", "C:\\ARCHIV~1.GZ"},
        {{"a.b.c"}, "a.b.c", "C:\\AB~1.C"},
        {{"x.jpeg"}, "x.jpeg", "C:\\X~1.JPE"},
        {{"my file.txt"}, "my file.txt", "C:\\MYFILE~1.TXT"},
        {{"a+b.txt"}, "a+b.txt", "C:\\A_B~1.TXT"},
        {{"con.txt"}, "con.txt", "C:\\CON~1.TXT"},
        {{"nul"}, "nul", "C:\\NUL~1"},
        {{"data", "data."}, "data.", "C:\\DATA~1"},
        {{"..."}, "...", "C:\\_~1"},
        {{"c:"}, "c:", "C:\\C_~1"},
        {{"R\xc3\xa9sum\xc3\xa9.doc"}, "R\xc3\xa9sum\xc3\xa9.doc", "C:\\R_SUM_~1.DOC"},
        {{"bad\xff\xfe.txt"}, "bad\xff\xfe.txt", "C:\\BAD__~1.TXT"},
        {{"FirstNet", "FirstNet_Guam_CNMI"}, "FirstNet_Guam_CNMI", "C:\\FIRSTN~1"},
        {{"a$b;c"}, "a$b;c", "C:\\A$B_C~1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(aliases_of(c.siblings).at(c.host), c.dos) << c.host;
    }
}

TEST(DosNames, TwelveNamesSharingABasisGetShorterBasesPastNine) {
    std::vector<std::string> names;
    for (int i = 1; i <= 12; ++i) names.push_back("longname" + std::to_string(100 + i) + ".txt");
    const auto aliases = aliases_of(names);
    EXPECT_EQ(aliases.at("longname101.txt"), "C:\\LONGNA~1.TXT");
    EXPECT_EQ(aliases.at("longname109.txt"), "C:\\LONGNA~9.TXT");
    EXPECT_EQ(aliases.at("longname110.txt"), "C:\\LONGN~10.TXT");
    EXPECT_EQ(aliases.at("longname112.txt"), "C:\\LONGN~12.TXT");

    // A basis as short as the cut one still starts at ~1 when it sorts after them.
    names = {"LONGNAME0.C", "LONGNAME1.C", "LONGNAME2.C", "LONGNAME3.C",
             "LONGNAME4.C", "LONGNAME5.C", "LONGNAME6.C", "LONGNAME7.C",
             "LONGNAME8.C", "LONGNAME9.C", "longn .c"};
    const auto short_basis = aliases_of(names);
    EXPECT_EQ(short_basis.at("LONGNAME9.C"), "C:\\LONGN~10.C");
    EXPECT_EQ(short_basis.at("longn .c"), "C:\\LONGN~1.C");
}

TEST(DosNames, AliasesDoNotDependOnCreationOrder) {
    std::vector<std::string> names = {"readme.txt", "README.TXT",  "Read Me.txt", "readme.md",
                                      "README",     "read.me.txt", ".readme",     "Readme.txt"};
    const auto first = aliases_of(names);
    std::reverse(names.begin(), names.end());
    EXPECT_EQ(aliases_of(names), first);
    std::rotate(names.begin(), names.begin() + 3, names.end());
    EXPECT_EQ(aliases_of(names), first);
}

TEST(DosNames, AnAliasStaysWithItsFileAndIsNeverHandedOn) {
    DosTree tree;
    tree.file("longname_b.txt");
    EXPECT_EQ(tree.names("*.*"), (std::vector<std::string>{"LONGNA~1.TXT"}));
    // A name that sorts earlier arrives: the old file keeps its alias.
    tree.file("longname_a.txt");
    EXPECT_EQ(tree.dos().dos_path(tree.path("longname_b.txt")), "C:\\LONGNA~1.TXT");
    EXPECT_EQ(tree.dos().dos_path(tree.path("longname_a.txt")), "C:\\LONGNA~2.TXT");
    // A freed alias is not given to another file within the run.
    unlink(tree.path("longname_b.txt").c_str());
    tree.file("longname_c.txt");
    EXPECT_EQ(tree.dos().dos_path(tree.path("longname_c.txt")), "C:\\LONGNA~3.TXT");
    // A literal upper-case name keeps itself; the file that held it gets a new tail.
    tree.file("LONGNA~2.TXT");
    EXPECT_EQ(tree.dos().dos_path(tree.path("LONGNA~2.TXT")), "C:\\LONGNA~2.TXT");
    EXPECT_EQ(tree.dos().dos_path(tree.path("longname_a.txt")), "C:\\LONGNA~4.TXT");
}

// What is created under a DOS name lists and opens under that name, whatever the
// directory held before. Each case: host files made, host files removed, then the
// DOS name created.
TEST(DosNames, ANameCreatedUnderADosNameOpensUnderIt) {
    struct Case {
        std::vector<std::string> made;
        std::vector<std::string> removed;
        std::string created;  // as typed
        std::string listed;   // what a search shows of it
        std::string host;     // the host file written
    };
    const std::vector<Case> cases = {
        {{"goby.mrk"}, {"goby.mrk"}, "C:\\GOBY.MRK", "GOBY.MRK", "GOBY.MRK"},
        {{"readme.txt", "README.TXT"},
         {"README.TXT"},
         "C:\\README.TXT",
         "README.TXT",
         "README.TXT"},
        {{"long name.txt"}, {"long name.txt"}, "C:\\LONGNA~1.TXT", "LONGNA~1.TXT", "LONGNA~1.TXT"},
        {{}, {}, "C:\\LONGFILENAME.TEXT", "LONGFILE.TEX", "LONGFILE.TEX"},
    };
    for (const bool safely : {false, true}) {
        for (const Case& c : cases) {
            DosTree tree;
            for (const auto& name : c.made) tree.file(name);
            tree.names("*.*", attr_archive);  // the run has seen them
            for (const auto& name : c.removed) unlink(tree.path(name).c_str());
            DosFile file;
            ASSERT_TRUE(tree.dos().create(c.created, file, safely).ok()) << c.created;
            tree.dos().write_line(file, "new");
            ASSERT_TRUE(tree.dos().close(file).ok()) << c.created;
            const auto listed = tree.names("*.*", attr_archive);
            EXPECT_NE(std::find(listed.begin(), listed.end(), c.listed), listed.end())
                << c.created << (safely ? " safely" : "");
            EXPECT_EQ(tree.read(c.host), "new\r\n") << c.created;
            EXPECT_TRUE(tree.dos().open(c.created, file).ok()) << c.created;
            tree.dos().close(file);
        }
    }
}

// Any execute bit makes a dotless regular file a program.
TEST(DosNames, ExecutableFilesWithoutADotShowAsPrograms) {
    DosTree tree;
    tree.file("arc", "#!/bin/sh\n", 0755);
    tree.file("notes", "text", 0644);
    tree.file("run.sh", "#!/bin/sh\n", 0755);
    tree.file("7z-extract", "#!/bin/sh\n", 0755);
    tree.file("grp", "#!/bin/sh\n", 0655);
    tree.file("oth", "#!/bin/sh\n", 0641);
    tree.file("own", "#!/bin/sh\n", 0744);
    tree.file("none", "#!/bin/sh\n", 0666);
    tree.dir("bin");
    EXPECT_EQ(tree.names("*.*"),
              (std::vector<std::string>{"7Z-EXT~1.EXE", "ARC.EXE", "BIN", "GRP.EXE", "NONE",
                                        "NOTES", "OTH.EXE", "OWN.EXE", "RUN.SH"}));
}

// A directory this large is sorted in parts and looked at on several threads, and its
// names, more than the processor's caches hold, laid out again: the names it gives,
// programs and tails by host name order included, are the same as a small one's.
TEST(DosNames, ALargeDirectoryIsNamedAsASmallOneIs) {
    DosTree tree;
    std::vector<std::string> expected, long_names;
    const std::string padding(230, 'x');
    for (int i = 0; i < 40000; ++i) {
        const std::string n = std::to_string(i);
        if (i % 8 == 0) {
            const bool program = i % 16 == 0;
            tree.file("p" + n, "#!/bin/sh\n", program ? 0755 : 0644);
            expected.push_back("P" + n + (program ? ".EXE" : ""));
        } else {
            long_names.push_back("Long Name " + n + padding + ".dat");
            tree.file(long_names.back());
        }
    }
    struct stat st {};
    ASSERT_EQ(stat(tree.root().c_str(), &st), 0);
    ASSERT_TRUE(DirectoryTable::is_large(st)) << st.st_size;
    // Tails are numbered in host name order.
    std::sort(long_names.begin(), long_names.end());
    std::vector<std::string> tails, tails_expected;
    for (std::size_t k = 1; k <= long_names.size(); ++k) {
        const std::string tail = "~" + std::to_string(k);
        expected.push_back(std::string("LONGNA").substr(0, 8 - tail.size()) + tail + ".DAT");
        tails_expected.push_back("C:\\" + expected.back());
        tails.push_back(tree.dos().dos_path(tree.path(long_names[k - 1])).value_or("?"));
    }
    EXPECT_EQ(tails, tails_expected);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(tree.names("*.*"), expected);
}

// COM1..COM9 and LPT1..LPT9 are devices and get a tail; COM0, LPT0 and COM10 are names.
TEST(DosNames, DeviceNamesAtBothEndsOfTheirRange) {
    struct Case {
        const char* host;
        const char* dos;
    };
    for (const Case& c :
         {Case{"com0", "C:\\COM0"}, Case{"com1", "C:\\COM1~1"}, Case{"com9.txt", "C:\\COM9~1.TXT"},
          Case{"com10", "C:\\COM10"}, Case{"lpt0", "C:\\LPT0"}, Case{"LPT1", "C:\\LPT1~1"},
          Case{"lpt9", "C:\\LPT9~1"}, Case{"lpt", "C:\\LPT"}}) {
        EXPECT_EQ(aliases_of({c.host}).at(c.host), c.dos) << c.host;
    }
}

TEST(DosNames, PathComponentsAreReadAsDosReadsThem) {
    using dos_names::normalise_component;
    EXPECT_EQ(normalise_component("verylongname.text"), "VERYLONG.TEX");
    EXPECT_EQ(normalise_component("name."), "NAME");
    EXPECT_EQ(normalise_component("a.b.c"), std::nullopt);
    EXPECT_EQ(normalise_component("a<b"), std::nullopt);
    EXPECT_EQ(normalise_component("di\xc4\xb1"), std::nullopt);
    EXPECT_EQ(normalise_component("file"), "FILE");
}

TEST(DosNames, WildcardsFollowFcbRules) {
    using dos_names::fcb_matches;
    using dos_names::name_fcb;
    using dos_names::pattern_fcb;
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"*", "README", true},           {"*", "README.TXT", false},
        {"*.*", "README.TXT", true},     {"*.*", "README", true},
        {"*.", "README", true},          {"*.", "README.TXT", false},
        {"A*B.TXT", "AXYZ.TXT", true},   {"A*B.TXT", "BA.TXT", false},
        {"????????.???", "A.B", true},   {"????????.???", "LONGNAME.EXT", true},
        {"PKZ*.EXE", "PKZIP.EXE", true}, {"PKZ*.EXE", "PKZIP.COM", false},
        {"*.txt", "A.TXT", true},        {"?.TXT", "AB.TXT", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fcb_matches(*pattern_fcb(c.pattern), name_fcb(c.name)), c.matches)
            << c.pattern << " vs " << c.name;
    }
}

}  // namespace
}  // namespace goby
