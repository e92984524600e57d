#include "archiver_programs/zip_format.h"

#include <gtest/gtest.h>

#include "archiver_programs/archive_bytes.h"
#include "archiver_programs/fake_tree.h"
#include "archiver_programs/zip_directory.h"

namespace goby::archivers {
namespace {

using testing::Args;
using testing::Argvs;
using testing::argvs;
using testing::FakeTree;

// The work tree of the tests: mixed-case, long and spaced names, a dot file, a file
// that looks like a switch, a read-only file and the lists GOBY writes.
FakeTree work_tree() {
    FakeTree tree;
    tree.file("/w/A/X.TXT").file("/w/A/y.txt").file("/w/A/Report for Q1.Txt");
    tree.file("/w/A/SKIP.BAK").file("/w/A/skip2.bak").file("/w/A/-rf").file("/w/A/.hidden");
    tree.file("/w/A/SUB/Z.TXT").file("/w/B/X.TXT").file("/w/A/RO.TXT", "x", "", true);
    tree.file("/w/LUMA.MRK", "/w/A/X.TXT\r\n/w/A/y.txt\r\n/w/A/Report for Q1.Txt\r\n");
    tree.file("/w/GOBY.EXL", "*.BAK\r\n");
    tree.file("/w/EMPTY.MRK", "\r\n\x1a");
    tree.file("/w/BACKUP.ZIP", testing::zip_bytes({{"X.TXT", "upper"}, {"SUB/Z.TXT", "deep"}}));
    return tree;
}

TEST(PkzipTranslation, LinesOfTheBuilderBecomeZipCommands) {
    const FakeTree tree = work_tree();
    const Context context = testing::context_over(tree);
    struct Case {
        Args line;
        Argvs commands;
        std::vector<std::string> must_hold;
    };
    const std::vector<Case> cases = {
        // The default line: base names only, every file as it is named.
        {{"-u", "BACKUP.ZIP", "@LUMA.MRK"},
         {{"zip", "-u", "-j", "-nw", "/w/BACKUP.ZIP", "/w/A/X.TXT", "/w/A/y.txt",
           "/w/A/Report for Q1.Txt"}},
         {"X.TXT", "y.txt", "Report for Q1.Txt"}},
        // A new archive is made rather than updated.
        {{"-u", "NEW", "A/X.TXT"}, {{"zip", "-j", "-nw", "/w/NEW.ZIP", "/w/A/X.TXT"}}, {"X.TXT"}},
        {{"-f", "BACKUP.ZIP", "@LUMA.MRK"},
         {{"zip", "-f", "-j", "-nw", "/w/BACKUP.ZIP", "/w/A/X.TXT", "/w/A/y.txt",
           "/w/A/Report for Q1.Txt"}},
         {}},
        // Exclude list: DOS masks without regard to case.
        {{"-u", "-x@GOBY.EXL", "BACKUP.ZIP", "/w/A/*.*"},
         {{"zip", "-u", "-j", "-nw", "/w/BACKUP.ZIP", "/w/A/-rf", "/w/A/RO.TXT",
           "/w/A/Report for Q1.Txt", "/w/A/X.TXT", "/w/A/y.txt"}},
         {"-rf", "RO.TXT", "Report for Q1.Txt", "X.TXT", "y.txt"}},
        // Store pathnames: zip runs from the drive's root, a switch-like name guarded.
        {{"-p", "-u", "BACKUP.ZIP", "A/-rf", "/w/A/SUB/Z.TXT", "/w/B/X.TXT"},
         {{"zip", "-u", "-nw", "/w/BACKUP.ZIP", "A/-rf", "A/SUB/Z.TXT", "B/X.TXT"}},
         {"A/-rf", "A/SUB/Z.TXT", "B/X.TXT"}},
        // Recursion takes the tree below, dot files only with -w.
        {{"-r", "-p", "OUT.ZIP", "/w/A/*.TXT"},
         {{"zip", "-nw", "/w/OUT.ZIP", "A/RO.TXT", "A/Report for Q1.Txt", "A/SUB/Z.TXT", "A/X.TXT",
           "A/y.txt"}},
         {"A/RO.TXT", "A/Report for Q1.Txt", "A/SUB/Z.TXT", "A/X.TXT", "A/y.txt"}},
        {{"-w", "OUT.ZIP", "/w/A/.h*"},
         {{"zip", "-j", "-nw", "/w/OUT.ZIP", "/w/A/.hidden"}},
         {".hidden"}},
        // Attribute masks leave out hidden and read-only files even when named.
        {{"-jh", "-js", "OUT.ZIP", "/w/A/.hidden", "/w/A/RO.TXT", "/w/A/X.TXT"},
         {{"zip", "-j", "-nw", "/w/OUT.ZIP", "/w/A/X.TXT"}},
         {"X.TXT"}},
        // Temporary directory, compression letters without a counterpart, zip's license.
        {{"-bTMP/", "-a", "-l", "-u", "BACKUP.ZIP", "A/X.TXT"},
         {{"zip", "-L"}, {"zip", "-u", "-j", "-nw", "-b", "/w/TMP", "/w/BACKUP.ZIP", "/w/A/X.TXT"}},
         {"X.TXT"}},
        // Delete goes by the stored names, also of files gone from the disk.
        {{"-d", "BACKUP.ZIP", "/w/A/GONE.TXT", "/w/A/-rf"},
         {{"zip", "-d", "-nw", "/w/BACKUP.ZIP", "GONE.TXT", "./-rf"}},
         {}},
    };
    for (const Case& c : cases) {
        const Plan plan = plan_pkzip(context, c.line);
        SCOPED_TRACE(::testing::PrintToString(c.line));
        EXPECT_FALSE(plan.refused) << ::testing::PrintToString(plan.errors);
        EXPECT_EQ(argvs(plan), c.commands);
        EXPECT_EQ(plan.must_hold, c.must_hold);
        for (const HostCommand& command : plan.commands) EXPECT_FALSE(command.terminal_input);
    }
}

TEST(PkzipTranslation, HarmfulLinesRunNothing) {
    const FakeTree tree = work_tree();
    const Context context = testing::context_over(tree);
    struct Case {
        Args line;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{"-u", "BACKUP.ZIP", "@EMPTY.MRK"}, "List file is empty: EMPTY.MRK"},
        {{"-u", "BACKUP.ZIP", "@NONE.MRK"}, "List file not found: NONE.MRK"},
        {{"-u", "BACKUP.ZIP"}, "No files named; nothing done"},
        {{"-u", "-x@NONE.EXL", "BACKUP.ZIP", "A/X.TXT"}, "Exclude list not found: NONE.EXL"},
        {{"-u", "BACKUP.ZIP", "/w/A/X.TXT", "/w/B/X.TXT"},
         "Two files would be stored as X.TXT; nothing written"},
        {{"-s", "-u", "BACKUP.ZIP", "A/X.TXT"},
         "-s: the password is asked on the terminal, and there is none; nothing done"},
        {{"-u", "C:\\BACKUP.ZIP", "A/X.TXT"},
         "A DOS path on the line; host paths only: nothing done"},
        {{"-f", "NONE.ZIP", "A/X.TXT"}, "Archive not found: NONE.ZIP"},
        {{"-vbco", "NONE.ZIP"}, "Archive not found: NONE.ZIP"},
        {{"-u", "BACKUP.ZIP", "/w/A/*.EXE"}, "/w/A/*.EXE: no files match"},
    };
    for (const Case& c : cases) {
        const Plan plan = plan_pkzip(context, c.line);
        SCOPED_TRACE(::testing::PrintToString(c.line));
        EXPECT_TRUE(plan.refused);
        EXPECT_TRUE(plan.commands.empty());
        ASSERT_FALSE(plan.errors.empty());
        EXPECT_EQ(plan.errors.front(), c.error);
    }
}

TEST(PkzipTranslation, MissingNamesAreReportedAndTheRestTaken) {
    const FakeTree tree = work_tree();
    const Plan plan = plan_pkzip(testing::context_over(tree), {"-u", "BACKUP.ZIP", "A/NONE.TXT",
                                                               "C:\\A\\X.TXT", "A", "A/y.txt"});
    EXPECT_FALSE(plan.refused);
    EXPECT_EQ(plan.errors, (std::vector<std::string>{
                               "A/NONE.TXT: not found", "C:\\A\\X.TXT: a DOS path; host paths only",
                               "A: a directory (Recurse subdirectories takes it)"}));
    EXPECT_EQ(argvs(plan), (Argvs{{"zip", "-u", "-j", "-nw", "/w/BACKUP.ZIP", "/w/A/y.txt"}}));
}

TEST(PkzipTranslation, AFileWhoseNameHoldsAWildcardIsTakenAloneNotAsAMask) {
    FakeTree tree = work_tree();
    tree.file("/w/A/q?.txt").file("/w/A/qx.txt").file("/w/A/st*r.txt").file("/w/A/start.txt");
    tree.file("/w/W.MRK", "/w/A/q?.txt\r\n/w/A/st*r.txt\r\n");
    const Plan plan = plan_pkzip(testing::context_over(tree), {"-u", "BACKUP.ZIP", "@W.MRK"});
    EXPECT_TRUE(plan.errors.empty());
    EXPECT_EQ(argvs(plan),
              (Argvs{{"zip", "-u", "-j", "-nw", "/w/BACKUP.ZIP", "/w/A/q?.txt", "/w/A/st*r.txt"}}));
    // A mask that no file is named after still matches as before.
    const Plan masked = plan_pkzip(testing::context_over(tree), {"-u", "BACKUP.ZIP", "A/Q?.TXT"});
    EXPECT_EQ(argvs(masked),
              (Argvs{{"zip", "-u", "-j", "-nw", "/w/BACKUP.ZIP", "/w/A/q?.txt", "/w/A/qx.txt"}}));
}

TEST(PkzipTranslation, ThePasswordAndCommentsAreAskedOnTheTerminal) {
    const FakeTree tree = work_tree();
    const Plan with =
        plan_pkzip(testing::context_over(tree, true), {"-s", "-c", "-z", "OUT.ZIP", "A/X.TXT"});
    ASSERT_EQ(with.commands.size(), 1u);
    EXPECT_EQ(with.commands[0].argv,
              (Args{"zip", "-j", "-nw", "-e", "-c", "-z", "/w/OUT.ZIP", "/w/A/X.TXT"}));
    EXPECT_TRUE(with.commands[0].terminal_input);
    const Plan without = plan_pkzip(testing::context_over(tree), {"-c", "OUT.ZIP", "A/X.TXT"});
    EXPECT_EQ(without.commands[0].argv, (Args{"zip", "-j", "-nw", "/w/OUT.ZIP", "/w/A/X.TXT"}));
    EXPECT_EQ(without.notes,
              (std::vector<std::string>{"-c: no terminal to ask the comments on; left out"}));
}

TEST(PkzipTranslation, ViewSwitchesBecomeTheListingAndRunNothing) {
    const FakeTree tree = work_tree();
    const Context context = testing::context_over(tree);
    struct Case {
        Args line;
        ZipListing listing;
    };
    const std::vector<Case> cases = {
        {{"-vbco", "BACKUP.ZIP"}, {true, true, false, ListOrder::archive}},
        {{"-v", "BACKUP"}, {false, false, false, ListOrder::archive}},
        {{"-vtrs", "backup.zip"}, {false, false, true, ListOrder::size}},
        {{"-vbd", "BACKUP.ZIP"}, {true, false, false, ListOrder::date}},
        {{"-vbe", "BACKUP.ZIP"}, {true, false, false, ListOrder::extension}},
        {{"-vbn", "BACKUP.ZIP"}, {true, false, false, ListOrder::name}},
        {{"-vbp", "BACKUP.ZIP"}, {true, false, false, ListOrder::percentage}},
    };
    for (const Case& c : cases) {
        const Plan plan = plan_pkzip(context, c.line);
        SCOPED_TRACE(::testing::PrintToString(c.line));
        EXPECT_EQ(plan.zip_listing, c.listing);
        EXPECT_EQ(plan.archive, "/w/BACKUP.ZIP");
        EXPECT_TRUE(plan.commands.empty());
    }
    EXPECT_TRUE(plan_pkzip(context, {}).usage);
    EXPECT_TRUE(plan_pkzip(context, {"-h"}).usage);
}

TEST(PkunzipTranslation, LinesBecomeTheProgramsOwnReading) {
    FakeTree tree = work_tree();
    tree.dir("/w/DEST");
    struct Case {
        Args line;
        bool terminal;
        ZipReading reading;
        std::vector<std::string> made;
    };
    // No tool runs: the program reads the archive itself.
    const std::vector<Case> cases = {
        {{"BACKUP.ZIP", "/w/DEST"},
         false,
         {ZipReadCommand::unpack, {}, "/w/DEST", Existing::keep},
         {}},
        {{"BACKUP.ZIP", "/w/NEW/DEEP"},
         false,
         {ZipReadCommand::unpack, {}, "/w/NEW/DEEP", Existing::keep},
         {"/w/NEW/DEEP"}},
        {{"-o", "BACKUP.ZIP", "/w/DEST", "*.TXT", "-rf"},
         false,
         {ZipReadCommand::unpack, {"*.TXT", "-rf"}, "/w/DEST", Existing::replace},
         {}},
        // A member name in the destination's place is a member name.
        {{"BACKUP.ZIP", "*.TXT"},
         true,
         {ZipReadCommand::unpack, {"*.TXT"}, "/w", Existing::ask},
         {}},
        {{"-n", "BACKUP.ZIP"}, false, {ZipReadCommand::unpack, {}, "/w", Existing::newer}, {}},
        {{"-f", "BACKUP.ZIP"}, true, {ZipReadCommand::unpack, {}, "/w", Existing::freshen}, {}},
        {{"-t", "BACKUP.ZIP", "X.TXT"},
         false,
         {ZipReadCommand::test, {"X.TXT"}, "", Existing::keep},
         {}},
        {{"-c", "BACKUP.ZIP"}, false, {ZipReadCommand::screen, {}, "", Existing::keep}, {}},
    };
    for (const Case& c : cases) {
        const Plan plan = plan_pkunzip(testing::context_over(tree, c.terminal), c.line);
        SCOPED_TRACE(::testing::PrintToString(c.line));
        EXPECT_TRUE(argvs(plan).empty());
        ASSERT_TRUE(plan.zip_reading);
        EXPECT_EQ(*plan.zip_reading, c.reading);
        EXPECT_EQ(plan.make_directories, c.made);
        EXPECT_FALSE(plan.refused);
    }
    EXPECT_TRUE(plan_pkunzip(testing::context_over(tree), {"NONE.ZIP", "/w/DEST"}).refused);
    EXPECT_TRUE(plan_pkunzip(testing::context_over(tree), {"BACKUP.ZIP", "C:\\DEST"}).refused);
    EXPECT_TRUE(plan_pkunzip(testing::context_over(tree), {}).usage);
}

TEST(ZipListingRatio, AnySizeClaimFitsItsColumn) {
    // Sizes as a header may claim them: far more packed than unpacked, and the reverse.
    ZipDirectory directory;
    for (const auto& [size, packed] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{
             {1, 0xFFFFFFF0}, {0xFFFFFFF0, 1}, {200, 100}, {0, 5}}) {
        ZipEntry entry;
        entry.name = "M" + std::to_string(directory.entries.size());
        entry.size = size;
        entry.packed = packed;
        directory.entries.push_back(entry);
    }
    const std::vector<std::string> lines = format_zip_listing(directory, ZipListing{}, "A.ZIP");
    const auto ratio_of = [&lines](const std::string& name) {
        for (const std::string& line : lines) {
            if (line.ends_with("  " + name)) return line.substr(line.find('%') - 4, 5);
        }
        return std::string("none");
    };
    EXPECT_EQ(ratio_of("M0"), "-999%");
    EXPECT_EQ(ratio_of("M1"), " 100%");
    EXPECT_EQ(ratio_of("M2"), "  50%");
    EXPECT_EQ(ratio_of("M3"), "   0%");
    // The total of the claims: 0xFFFFFFF6 packed of 0xFFFFFFF1 bytes.
    EXPECT_NE(lines.back().find("   0%"), std::string::npos) << lines.back();
}

}  // namespace
}  // namespace goby::archivers
