#include "archiver_programs/lzh_zoo_format.h"

#include <gtest/gtest.h>

#include "archiver_programs/fake_tree.h"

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

std::vector<std::string> stored_names(const Plan& plan) {
    std::vector<std::string> out;
    if (plan.own)
        for (const ArchiveFile& file : plan.own->files) out.push_back(file.stored);
    return out;
}

TEST(LhaTranslation, LinesBecomeWhatTheProgramDoesToTheArchive) {
    const FakeTree tree = work_tree();
    const Context context = testing::context_over(tree);
    struct Case {
        Args line;
        OwnCommand command;
        std::vector<std::string> stored;  // the member names of the files taken
        std::vector<std::string> members;
        bool moves;
    };
    const std::vector<Case> cases = {
        {{"u", "SRC.LZH", "@LUMA.MRK"},
         OwnCommand::update,
         {"X.TXT", "Quarterly Report.Txt"},
         {},
         false},
        // The builder's per-file run, a switch-like name kept a name.
        {{"u", "SRC", "/w/A/-rf"}, OwnCommand::update, {"-rf"}, {}, false},
        {{"a", "NEW.LZH", "A/X.TXT"}, OwnCommand::add, {"X.TXT"}, {}, false},
        // A move takes only files newer than their members.
        {{"m", "NEW.LZH", "A/X.TXT"}, OwnCommand::update, {"X.TXT"}, {}, true},
        {{"f", "SRC.LZH", "A/X.TXT"}, OwnCommand::freshen, {"X.TXT"}, {}, false},
        {{"u", "p", "SRC.LZH", "A/X.TXT", "B/X.TXT"},
         OwnCommand::update,
         {"A/X.TXT", "B/X.TXT"},
         {},
         false},
        // "a" after another command names nothing.
        {{"ua", "SRC.LZH", "A/X.TXT"}, OwnCommand::update, {"X.TXT"}, {}, false},
        {{"v", "SRC.LZH"}, OwnCommand::list, {}, {}, false},
        {{"t", "SRC.LZH"}, OwnCommand::test, {}, {}, false},
        {{"e", "SRC.LZH", "/w/OUT"}, OwnCommand::extract, {}, {}, false},
        {{"e", "SRC.LZH", "/w/A/X.TXT"}, OwnCommand::extract, {}, {"X.TXT"}, false},
        {{"d", "SRC.LZH", "/w/A/X.TXT", "*.BAK"},
         OwnCommand::remove,
         {},
         {"X.TXT", "*.BAK"},
         false},
        {{"dp", "SRC.LZH", "/w/A/X.TXT"}, OwnCommand::remove, {}, {"A/X.TXT"}, false},
    };
    for (const Case& c : cases) {
        const Plan plan = plan_lha(context, c.line);
        SCOPED_TRACE(::testing::PrintToString(c.line));
        ASSERT_FALSE(plan.refused) << ::testing::PrintToString(plan.errors);
        ASSERT_TRUE(plan.own.has_value());
        EXPECT_TRUE(plan.commands.empty());
        EXPECT_EQ(plan.own->command, c.command);
        EXPECT_EQ(stored_names(plan), c.stored);
        EXPECT_EQ(plan.own->members, c.members);
        EXPECT_EQ(plan.own->move, c.moves);
    }
    EXPECT_EQ(plan_lha(context, {"e", "SRC.LZH", "/w/OUT"}).own->destination, "/w/OUT");
    EXPECT_EQ(plan_lha(context, {"e", "SRC.LZH", "/w/NEW"}).make_directories,
              std::vector<std::string>{"/w/NEW"});
    EXPECT_TRUE(plan_lha(context, {"h"}).usage);
    EXPECT_TRUE(plan_lha(context, {}).usage);
    for (const Args& line :
         {Args{"u", "SRC.LZH", "@EMPTY.MRK"}, Args{"u", "SRC.LZH", "/w/A/X.TXT", "/w/B/X.TXT"},
          Args{"e", "NONE.LZH"}, Args{"u", "SRC.LZH"}, Args{"d", "SRC.LZH"}}) {
        const Plan plan = plan_lha(context, line);
        EXPECT_TRUE(plan.refused) << ::testing::PrintToString(line);
        EXPECT_FALSE(plan.own.has_value());
    }
}

TEST(ZooTranslation, EveryLetterThatMeansSomethingHere) {
    FakeTree tree = work_tree();
    tree.dir("/w/OUT");
    const Context context = testing::context_over(tree);
    struct Case {
        Args line;
        OwnCommand command;
        bool move, pack, keep_backup, fix_date, overwrite;
    };
    const std::vector<Case> cases = {
        {{"a", "SRC.ZOO", "@LUMA.MRK"}, OwnCommand::add, false, false, false, false, false},
        {{"aM", "SRC.ZOO", "/w/A/X.TXT"}, OwnCommand::add, true, false, false, false, false},
        {{"M", "NEW.ZOO", "/w/A/X.TXT"}, OwnCommand::add, true, false, false, false, false},
        {{"uM", "SRC.ZOO", "/w/A/X.TXT"}, OwnCommand::update, true, false, false, false, false},
        {{"f", "SRC.ZOO", "/w/A/X.TXT"}, OwnCommand::add, false, false, false, false, false},
        {{"aP", "SRC.ZOO", "/w/A/X.TXT"}, OwnCommand::add, false, true, true, false, false},
        {{"aPE", "SRC.ZOO", "/w/A/X.TXT"}, OwnCommand::add, false, true, false, false, false},
        {{"P", "SRC.ZOO"}, OwnCommand::rewrite, false, true, true, false, false},
        {{"T", "SRC.ZOO"}, OwnCommand::rewrite, false, false, false, true, false},
        {{"D", "SRC.ZOO", "X.TXT"}, OwnCommand::remove, false, false, false, false, false},
        {{"e", "SRC.ZOO", "/w/OUT"}, OwnCommand::extract, false, false, false, false, false},
        {{"xS", "SRC", "/w/OUT"}, OwnCommand::extract, false, false, false, false, true},
        {{"v", "SRC.ZOO"}, OwnCommand::list, false, false, false, false, false},
        {{"t", "SRC.ZOO"}, OwnCommand::test, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        const Plan plan = plan_zoo(context, c.line);
        SCOPED_TRACE(::testing::PrintToString(c.line));
        ASSERT_FALSE(plan.refused) << ::testing::PrintToString(plan.errors);
        ASSERT_TRUE(plan.own.has_value());
        EXPECT_EQ(plan.own->command, c.command);
        EXPECT_EQ(plan.own->move, c.move);
        EXPECT_EQ(plan.own->pack, c.pack);
        EXPECT_EQ(plan.own->keep_backup, c.keep_backup);
        EXPECT_EQ(plan.own->fix_date, c.fix_date);
        EXPECT_EQ(plan.own->overwrite, c.overwrite);
    }
    // The long host name beside the 8.3 name GOBY shows; ":" stores the directory part.
    const Plan add = plan_zoo(context, {"a", "SRC.ZOO", "/w/A/Quarterly Report.Txt"});
    ASSERT_EQ(add.own->files.size(), 1u);
    EXPECT_EQ(add.own->files[0].stored, "Quarterly Report.Txt");
    EXPECT_EQ(add.own->files[0].short_name, tree.dos_name("/w/A/Quarterly Report.Txt"));
    EXPECT_EQ(stored_names(plan_zoo(context, {"a:", "SRC.ZOO", "/w/A/X.TXT"})),
              std::vector<std::string>{"A/X.TXT"});
    EXPECT_EQ(plan_zoo(context, {"g", "SRC.ZOO"}).notes.size(), 1u);
    FakeTree long_names = work_tree();
    long_names.file("/w/" + std::string(254, 'n')).file("/w/" + std::string(255, 'n'));
    const Context long_context = testing::context_over(long_names);
    EXPECT_FALSE(plan_zoo(long_context, {"a", "SRC.ZOO", "/w/" + std::string(254, 'n')}).refused);
    EXPECT_TRUE(plan_zoo(long_context, {"a", "SRC.ZOO", "/w/" + std::string(255, 'n')}).refused);
    Context terminal = context;
    terminal.terminal = true;
    EXPECT_EQ(plan_zoo(terminal, {"c", "SRC.ZOO"}).own->command, OwnCommand::comment);
    EXPECT_TRUE(plan_zoo(context, {"c", "SRC.ZOO"}).refused);
    for (const Args& line : {Args{"I", "SRC.ZOO"}, Args{"D", "SRC.ZOO"}, Args{"v", "NONE.ZOO"},
                             Args{"a", "SRC.ZOO", "/w/A/X.TXT", "/w/B/X.TXT"}}) {
        const Plan plan = plan_zoo(context, line);
        EXPECT_TRUE(plan.refused) << ::testing::PrintToString(line);
        EXPECT_FALSE(plan.own.has_value());
    }
    EXPECT_TRUE(plan_zoo(context, {}).usage);
}

}  // namespace
}  // namespace goby::archivers
