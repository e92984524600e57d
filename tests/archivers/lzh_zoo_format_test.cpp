#include "archivers/lzh_zoo_format.h"

#include <gtest/gtest.h>

#include "archivers/fake_tree.h"

namespace goby::archivers {
namespace {

using testing::Args;
using testing::Argvs;
using testing::argvs;
using testing::FakeTree;

FakeTree work_tree() {
    FakeTree tree;
    tree.file("/w/A/X.TXT").file("/w/A/Quarterly Report.Txt").file("/w/A/-rf").file("/w/B/X.TXT");
    tree.file("/w/LUMA.MRK", "/w/A/X.TXT\r\n/w/A/Quarterly Report.Txt\r\n");
    tree.file("/w/EMPTY.MRK", "");
    tree.file("/w/SRC.LZH").file("/w/SRC.ZOO");
    return tree;
}

TEST(LhaTranslation, LinesBecomeJlhaAndLhasaCommands) {
    const FakeTree tree = work_tree();
    const Context context = testing::context_over(tree);
    struct Case {
        Args line;
        Argvs commands;
        std::vector<std::string> stored;  // the names staged for jlha
        bool moves;
    };
    const std::vector<Case> cases = {
        {{"u", "SRC.LZH", "@LUMA.MRK"},
         {{"jlha", "u", "SRC.LZH", "X.TXT", "Quarterly Report.Txt"}},
         {"X.TXT", "Quarterly Report.Txt"},
         false},
        // The builder's per-file run, a switch-like name kept a name.
        {{"u", "SRC", "/w/A/-rf"}, {{"jlha", "u", "SRC.LZH", "-rf"}}, {"-rf"}, false},
        {{"m", "NEW.LZH", "A/X.TXT"}, {{"jlha", "u", "NEW.LZH", "X.TXT"}}, {"X.TXT"}, true},
        {{"f", "SRC.LZH", "A/X.TXT"}, {{"jlha", "f", "SRC.LZH", "X.TXT"}}, {"X.TXT"}, false},
        {{"u", "p", "SRC.LZH", "A/X.TXT", "B/X.TXT"},
         {{"jlha", "u", "SRC.LZH", "A/X.TXT", "B/X.TXT"}},
         {"A/X.TXT", "B/X.TXT"},
         false},
        {{"v", "SRC.LZH"}, {{"jlha", "v", "/w/SRC.LZH"}}, {}, false},
        {{"t", "SRC.LZH"}, {{"lhasa", "t", "/w/SRC.LZH"}}, {}, false},
        {{"e", "SRC.LZH", "/w/OUT"}, {{"jlha", "xw=/w/OUT", "/w/SRC.LZH"}}, {}, false},
        {{"e", "SRC.LZH", "/w/A/X.TXT"}, {{"jlha", "xw=/w", "/w/SRC.LZH", "X.TXT"}}, {}, false},
        {{"d", "SRC.LZH", "/w/A/X.TXT"}, {{"jlha", "d", "SRC.LZH", "X.TXT"}}, {}, false},
    };
    for (const Case& c : cases) {
        const Plan plan = plan_lha(context, c.line);
        SCOPED_TRACE(::testing::PrintToString(c.line));
        EXPECT_FALSE(plan.refused) << ::testing::PrintToString(plan.errors);
        EXPECT_EQ(argvs(plan), c.commands);
        std::vector<std::string> stored;
        for (const StageEntry& entry : plan.stage) stored.push_back(entry.name);
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(plan.moved.size(), c.moves ? c.stored.size() : 0u);
        // Every writing run works on a copy of the archive, so jlha's .bak stays ours.
        const bool writes = c.line[0] != "v" && c.line[0] != "t" && c.line[0] != "e";
        EXPECT_EQ(plan.stage_archive, writes);
    }
    EXPECT_TRUE(plan_lha(context, {"h"}).usage);
    EXPECT_TRUE(plan_lha(context, {}).usage);
    for (const Args& line :
         {Args{"u", "SRC.LZH", "@EMPTY.MRK"}, Args{"u", "SRC.LZH", "/w/A/X.TXT", "/w/B/X.TXT"},
          Args{"e", "NONE.LZH"}, Args{"u", "SRC.LZH"}}) {
        const Plan plan = plan_lha(context, line);
        EXPECT_TRUE(plan.refused) << ::testing::PrintToString(line);
        EXPECT_TRUE(plan.commands.empty());
    }
}

TEST(ZooTranslation, ReadsWithUnarAndLsarAndRefusesEveryWrite) {
    FakeTree tree = work_tree();
    tree.dir("/w/OUT");
    const Context context = testing::context_over(tree);
    struct Case {
        Args line;
        Argvs commands;
    };
    const std::vector<Case> cases = {
        {{"e", "SRC.ZOO", "/w/OUT"}, {{"unar", "-D", "-o", "/w/OUT", "-s", "/w/SRC.ZOO"}}},
        {{"e", "SRC.ZOO", "/w/A/X.TXT"}, {{"unar", "-D", "-o", "/w", "-s", "/w/SRC.ZOO", "X.TXT"}}},
        {{"eS", "SRC", "/w/OUT"}, {{"unar", "-D", "-o", "/w/OUT", "-f", "/w/SRC.ZOO"}}},
        {{"v", "SRC.ZOO"}, {{"lsar", "-l", "/w/SRC.ZOO"}}},
        {{"t", "SRC.ZOO"}, {{"lsar", "-t", "/w/SRC.ZOO"}}},
    };
    for (const Case& c : cases) {
        const Plan plan = plan_zoo(context, c.line);
        SCOPED_TRACE(::testing::PrintToString(c.line));
        EXPECT_FALSE(plan.refused);
        EXPECT_EQ(argvs(plan), c.commands);
    }
    for (const Args& line : {Args{"a", "SRC.ZOO", "@LUMA.MRK"}, Args{"aM", "SRC.ZOO", "/w/A/X.TXT"},
                             Args{"u", "NEW.ZOO", "/w/A/X.TXT"}, Args{"D", "SRC.ZOO", "X.TXT"},
                             Args{"c", "SRC.ZOO"}}) {
        const Plan plan = plan_zoo(context, line);
        SCOPED_TRACE(::testing::PrintToString(line));
        EXPECT_TRUE(plan.refused);
        EXPECT_TRUE(plan.commands.empty());
        ASSERT_EQ(plan.errors.size(), 1u);
        EXPECT_NE(plan.errors[0].find("nothing on this system creates or changes ZOO archives"),
                  std::string::npos);
    }
    EXPECT_TRUE(plan_zoo(context, {}).usage);
}

}  // namespace
}  // namespace goby::archivers
