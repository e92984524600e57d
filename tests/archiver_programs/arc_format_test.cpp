#include "archiver_programs/arc_format.h"

#include <gtest/gtest.h>

#include "archiver_programs/archive_bytes.h"
#include "archiver_programs/fake_tree.h"

namespace goby::archivers {
namespace {

using testing::Args;
using testing::Argvs;
using testing::argvs;
using testing::FakeTree;

std::string arc_bytes(const std::vector<std::pair<std::string, int>>& entries) {
    std::vector<testing::ArcMember> members;
    for (const auto& [name, method] : entries) members.push_back({name, "x", method});
    return testing::arc_bytes(members);
}

FakeTree work_tree() {
    FakeTree tree;
    tree.file("/w/A/X.TXT")
        .file("/w/A/y.txt")
        .file("/w/A/Quarterly Report.Txt", "x", "QUARTE~1.TXT");
    tree.file("/w/A/-rf").file("/w/B/X.TXT");
    tree.file("/w/LUMA.MRK",
              "/w/A/X.TXT\r\n/w/A/y.txt\r\n/w/A/Quarterly Report.Txt\r\n/w/A/-rf\r\n");
    tree.file("/w/EMPTY.MRK", "");
    tree.file("/w/OLD.ARC", arc_bytes({{"X.TXT", 2}, {"Y.TXT", 2}}));
    tree.file("/w/DATA.PAK", arc_bytes({{"X.TXT", 10}}));
    tree.file("/w/MIXED.PAK", arc_bytes({{"X.TXT", 8}, {"Y.TXT", 10}, {"Z.TXT", 2}}));
    tree.file("/w/CLIMB.ARC", arc_bytes({{"../X.TXT", 2}, {"C:X.TXT", 2}, {"OK.TXT", 2}}));
    tree.file("/w/OUT/X.TXT");
    return tree;
}

TEST(ArcTranslation, FilesGoUnderTheDosNamesShown) {
    const FakeTree tree = work_tree();
    const Context context = testing::context_over(tree);
    const std::vector<std::string> aliases{"X.TXT", "Y.TXT", "QUARTE~1.TXT", "-RF"};
    const Argvs stage_run{{"arc", "a", "/w/OLD.ARC", "X.TXT", "Y.TXT", "QUARTE~1.TXT", "./-RF"}};
    for (const Args& line :
         {Args{"a", "OLD.ARC", "@LUMA.MRK"}, Args{"-l", "OLD.ARC", "@LUMA.MRK"}}) {
        const Plan plan = line[0] == "a" ? plan_arc(context, line) : plan_pkpak(context, line);
        SCOPED_TRACE(::testing::PrintToString(line));
        Argvs expected = stage_run;
        if (line[0] != "a") expected[0][2] = "/w/OLD.ARC";
        EXPECT_EQ(argvs(plan), expected);
        ASSERT_EQ(plan.commands.size(), 1u);
        EXPECT_TRUE(plan.commands[0].in_stage);
        EXPECT_EQ(plan.must_hold, aliases);
        ASSERT_EQ(plan.stage.size(), 4u);
        EXPECT_EQ(plan.stage[2], (StageEntry{"/w/A/Quarterly Report.Txt", "QUARTE~1.TXT", true}));
        EXPECT_TRUE(plan.moved.empty());
    }
}

TEST(ArcTranslation, LinesOfEveryCommand) {
    const FakeTree tree = work_tree();
    const Context context = testing::context_over(tree);
    struct Case {
        Plan (*program)(const Context&, const std::vector<std::string>&);
        Args line;
        Argvs commands;
        std::size_t moved;
    };
    const std::vector<Case> cases = {
        // A move is an add; the originals go only once the archive holds them.
        {plan_arc, {"m", "OLD.ARC", "A/X.TXT"}, {{"arc", "a", "/w/OLD.ARC", "X.TXT"}}, 1},
        // PAK's moves update and freshen as -u and -f do: only what is older goes.
        {plan_pkpak, {"-mu", "DATA.PAK", "A/X.TXT"}, {{"arc", "u", "/w/DATA.PAK", "X.TXT"}}, 1},
        {plan_pkpak, {"-mf", "DATA.PAK", "A/X.TXT"}, {{"arc", "f", "/w/DATA.PAK", "X.TXT"}}, 1},
        {plan_pkpak, {"-ma", "DATA.PAK", "A/X.TXT"}, {{"arc", "a", "/w/DATA.PAK", "X.TXT"}}, 1},
        // arc's own backup is never asked for: the program keeps OLD.BAK itself.
        {plan_arc, {"ab", "OLD.ARC", "A/X.TXT"}, {{"arc", "a", "/w/OLD.ARC", "X.TXT"}}, 0},
        {plan_arc, {"u", "w", "OLD.ARC", "A/X.TXT"}, {{"arc", "uw", "/w/OLD.ARC", "X.TXT"}}, 0},
        {plan_arc, {"f", "OLD.ARC", "A/y.txt"}, {{"arc", "f", "/w/OLD.ARC", "Y.TXT"}}, 0},
        {plan_pkpak, {"-f", "DATA.PAK", "A/y.txt"}, {{"arc", "f", "/w/DATA.PAK", "Y.TXT"}}, 0},
        {plan_arc, {"d", "OLD.ARC", "A/GONE.TXT"}, {{"arc", "d", "/w/OLD.ARC", "GONE.TXT"}}, 0},
        {plan_arc, {"l", "OLD.ARC"}, {{"arc", "l", "/w/OLD.ARC"}}, 0},
        {plan_arc, {"v", "OLD"}, {{"arc", "v", "/w/OLD.ARC"}}, 0},
        {plan_pkpak, {"-v", "DATA.PAK"}, {{"lsar", "-l", "/w/DATA.PAK"}}, 0},
        // Unpacking goes into a new staging directory: arc finds nothing to ask about,
        // and is told to replace whatever it might.
        {plan_arc, {"x", "OLD.ARC", "/w/OUT"}, {{"arc", "xo", "/w/OLD.ARC"}}, 0},
        {plan_arc, {"x", "o", "OLD.ARC", "/w/OUT"}, {{"arc", "xo", "/w/OLD.ARC"}}, 0},
        // The members asked for are all a copy holds.
        {plan_arc, {"e", "OLD.ARC", "/w/OUT", "y.*"}, {{"arc", "xo", "/w/OLD.ARC"}}, 0},
        {plan_arc, {"t", "OLD.ARC"}, {{"arc", "t", "/w/OLD.ARC"}}, 0},
        {plan_arc, {"p", "OLD.ARC", "x.*"}, {{"arc", "p", "/w/OLD.ARC"}}, 0},
        // Converting rewrites the archive: arc works on a copy, checked before it is put back.
        {plan_arc, {"c", "OLD.ARC"}, {{"arc", "c", "/w/OLD.ARC"}}, 0},
        // Only the members in PAK's own methods go to unar, by their index.
        {plan_pkunpak,
         {"MIXED.PAK", "/w/NEW"},
         {{"arc", "xo", "/w/MIXED.PAK", "X.TXT", "Z.TXT"},
          {"unar", "-D", "-o", ".", "-i", "--", "/w/MIXED.PAK", "1"}},
         0},
    };
    for (const Case& c : cases) {
        const Plan plan = c.program(context, c.line);
        SCOPED_TRACE(::testing::PrintToString(c.line));
        EXPECT_FALSE(plan.refused) << ::testing::PrintToString(plan.errors);
        EXPECT_EQ(argvs(plan), c.commands);
        EXPECT_EQ(plan.moved.size(), c.moved);
        for (const HostCommand& command : plan.commands) EXPECT_FALSE(command.terminal_input);
    }
    const Plan into = plan_arc(context, {"x", "OLD.ARC", "/w/OUT"});
    ASSERT_EQ(into.commands.size(), 1u);
    EXPECT_TRUE(into.commands[0].in_stage);
    ASSERT_TRUE(into.unpack);
    EXPECT_EQ(into.unpack->destination, "/w/OUT");
    EXPECT_EQ(into.unpack->existing, Existing::keep);
    EXPECT_EQ(plan_arc(context, {"x", "o", "OLD.ARC"}).unpack->existing, Existing::replace);
    EXPECT_EQ(plan_arc(testing::context_over(tree, true), {"x", "OLD.ARC"}).unpack->existing,
              Existing::ask);
    EXPECT_TRUE(into.arc_copy.empty());
    EXPECT_TRUE(plan_arc(context, {"c", "OLD.ARC"}).stage_archive);
    const Plan some = plan_arc(context, {"e", "OLD.ARC", "/w/OUT", "y.*"});
    EXPECT_EQ(some.arc_copy, (std::vector<CopiedMember>{{30, 30, "Y.TXT", ""}}));
}

// Every member lands inside the directory, none stops the others, and arc sees no
// stored name it would refuse or ask about: it reads a copy with such names numbered.
TEST(ArcTranslation, StoredNamesNeverReachArc) {
    using Members = std::vector<testing::ArcMember>;
    struct Case {
        Members members;
        std::vector<std::string> errors;
        std::vector<std::string> unpacked;                      // where each member lands
        std::vector<std::pair<std::string, std::string>> copy;  // name in the copy, renamed to
    };
    const std::string dropped = " (a leading /, a drive and . and .. parts dropped)";
    const std::vector<Case> cases = {
        {Members{{"../EVIL.TXT"}, {"GOOD.TXT"}},
         {"../EVIL.TXT: unpacked as EVIL.TXT" + dropped},
         {"EVIL.TXT", "GOOD.TXT"},
         {{"1", "EVIL.TXT"}, {"GOOD.TXT", ""}}},
        {Members{{"C:\\X.TXT"}, {"/1"}, {"1"}},
         {"C:\\X.TXT: unpacked as X.TXT" + dropped, "/1: unpacked as 1" + dropped,
          "1: a second member of that name; not unpacked"},
         {"X.TXT", "1"},
         {{"2", "X.TXT"}, {"3", "1"}}},
        {Members{{"X.TXT", "one"}, {"X.TXT", "two"}},
         {"X.TXT: a second member of that name; not unpacked"},
         {"X.TXT"},
         {{"X.TXT", ""}}},
        {Members{{".."}, {"OK.TXT"}},
         {"..: no name is left inside the directory; skipped"},
         {"OK.TXT"},
         {{"OK.TXT", ""}}},
        // Control bytes and lower case are kept, shown visibly.
        {Members{{"A\x01\x1b"
                  "B.TXT"},
                 {"low.txt"}},
         {},
         {"A\x01\x1b"
          "B.TXT",
          "low.txt"},
         {{"1",
           "A\x01\x1b"
           "B.TXT"},
          {"2", "low.txt"}}},
    };
    for (const Case& c : cases) {
        FakeTree tree = work_tree();
        tree.file("/w/ODD.ARC", testing::arc_bytes(c.members));
        const Plan plan = plan_arc(testing::context_over(tree), {"x", "ODD.ARC", "/w/OUT"});
        SCOPED_TRACE(::testing::PrintToString(c.unpacked));
        EXPECT_EQ(plan.errors, c.errors);
        ASSERT_TRUE(plan.unpack);
        std::vector<std::string> unpacked;
        for (const Member& member : plan.unpack->members) unpacked.push_back(member.name);
        EXPECT_EQ(unpacked, c.unpacked);
        std::vector<std::pair<std::string, std::string>> copy;
        for (const CopiedMember& member : plan.arc_copy)
            copy.emplace_back(member.name, member.unpacked_as);
        EXPECT_EQ(copy, c.copy);
        EXPECT_EQ(argvs(plan), (Argvs{{"arc", "xo", "/w/ODD.ARC"}}));
    }
    // The test and the listing read a copy too, and say which number stands for which
    // name; the print's output is the members' bytes alone.
    const FakeTree tree = work_tree();
    for (const std::string command : {"t", "v", "l", "p"}) {
        const Plan plan = plan_arc(testing::context_over(tree), {command, "CLIMB.ARC"});
        EXPECT_EQ(argvs(plan), (Argvs{{"arc", command, "/w/CLIMB.ARC"}}));
        ASSERT_EQ(plan.arc_copy.size(), 3u);
        const std::vector<std::string> notes{"../X.TXT: arc shows it as 1",
                                             "C:X.TXT: arc shows it as 2"};
        EXPECT_EQ(plan.notes, command == "p" ? std::vector<std::string>{} : notes);
    }
    // unar takes its members by their place in the copy.
    FakeTree pak = work_tree();
    pak.file("/w/ODD.PAK", testing::arc_bytes({{"../X.TXT", "x", 10}, {"Y.TXT", "y", 2}}));
    const Plan mixed = plan_pkunpak(testing::context_over(pak), {"ODD.PAK", "/w/OUT"});
    EXPECT_EQ(argvs(mixed), (Argvs{{"arc", "xo", "/w/ODD.PAK", "Y.TXT"},
                                   {"unar", "-D", "-o", ".", "-i", "--", "/w/ODD.PAK", "0"}}));
    ASSERT_EQ(mixed.commands.size(), 2u);
    EXPECT_EQ(mixed.commands[1].needed_for, "PAK's own method");
}

TEST(ArcTranslation, HarmfulLinesRunNothing) {
    const FakeTree tree = work_tree();
    const Context context = testing::context_over(tree);
    struct Case {
        Plan (*program)(const Context&, const std::vector<std::string>&);
        Args line;
        std::string error;
    };
    const std::vector<Case> cases = {
        // arc itself would take every file of the directory, and with m delete them.
        {plan_arc, {"m", "OLD.ARC", "@EMPTY.MRK"}, "List file is empty: EMPTY.MRK"},
        {plan_arc, {"a", "OLD.ARC"}, "No files to take; nothing done"},
        {plan_pkpak, {"-l", "DATA.PAK", "@NONE.MRK"}, "List file not found: NONE.MRK"},
        {plan_arc,
         {"a", "OLD.ARC", "/w/A/X.TXT", "/w/B/X.TXT"},
         "Two files would be stored as X.TXT; nothing written"},
        {plan_arc, {"x", "NONE.ARC", "/w/OUT"}, "Archive not found: NONE.ARC"},
        {plan_arc, {"OLD.ARC", "A/X.TXT"}, "No command given; nothing done"},
        {plan_arc,
         {"x", "OLD.ARC", "/w/OUT", "NONE.*"},
         "No member matches the names given; nothing done"},
    };
    for (const Case& c : cases) {
        const Plan plan = c.program(context, c.line);
        SCOPED_TRACE(::testing::PrintToString(c.line));
        EXPECT_TRUE(plan.refused);
        EXPECT_TRUE(plan.commands.empty());
        ASSERT_FALSE(plan.errors.empty());
        EXPECT_EQ(plan.errors.front(), c.error);
    }
    EXPECT_TRUE(plan_arc(context, {}).usage);
    EXPECT_TRUE(plan_pkpak(context, {"-?"}).usage);
}

}  // namespace
}  // namespace goby::archivers
