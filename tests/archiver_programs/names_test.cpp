// The names the programs are given, whatever the format: masks matched below their
// directory as DOS matches them, and DOS names that reached a program untranslated.
#include "archiver_programs/names.h"

#include <gtest/gtest.h>

#include "archiver_programs/arc_format.h"
#include "archiver_programs/fake_tree.h"
#include "archiver_programs/lzh_zoo_format.h"
#include "archiver_programs/zip_format.h"

namespace goby::archivers {
namespace {

using testing::Args;
using testing::FakeTree;
using Paths = std::vector<std::string>;

Paths paths_of(const Gathered& gathered) {
    Paths out;
    for (const Named& file : gathered.files) out.push_back(file.path);
    return out;
}

TEST(GatherMasks, MatchTheDosNamesGobyShowsAndWithRecursionTheTreeBelow) {
    FakeTree tree;
    tree.file("/w/PHOTOS/top.png").file("/w/PHOTOS/2023/jan.png");
    tree.file("/w/PHOTOS/2023/feb/Long Page.html", "x", "LONGPA~1.HTM");
    const Context context = testing::context_over(tree);
    struct Case {
        std::string mask;
        bool recurse;
        Paths taken;
    };
    const std::vector<Case> cases = {
        {"/w/PHOTOS/*.*", false, {"/w/PHOTOS/top.png"}},
        {"/w/PHOTOS/*.*",
         true,
         {"/w/PHOTOS/2023/feb/Long Page.html", "/w/PHOTOS/2023/jan.png", "/w/PHOTOS/top.png"}},
        // The 8.3 name, not the host name, is what the mask meets.
        {"/w/PHOTOS/*.HTM", true, {"/w/PHOTOS/2023/feb/Long Page.html"}},
        {"/w/PHOTOS/LONGPA~1.*", true, {"/w/PHOTOS/2023/feb/Long Page.html"}},
        // "J*" alone names files without an extension, as on DOS.
        {"/w/PHOTOS/J*", true, {}},
        {"/w/PHOTOS/J*.*", true, {"/w/PHOTOS/2023/jan.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask + (c.recurse ? " recursing" : ""));
        NameRules rules;
        rules.recurse = c.recurse;
        const Gathered gathered = gather(context, {c.mask}, rules);
        EXPECT_EQ(paths_of(gathered), c.taken);
        EXPECT_EQ(gathered.errors.empty(), !c.taken.empty());
    }
}

// A recursion keeps to the user's tree: a directory link and a filesystem of the
// kernel's are passed over (named as the top word, they are entered), and a directory
// that cannot be read is named; the rest is taken.
TEST(GatherMasks, ARecursionKeepsToTheUsersTreeAndNamesWhatItCannotRead) {
    FakeTree tree;
    tree.file("/w/ROOT/A.TXT").file("/w/ROOT/SUB/B.TXT");
    tree.dir_link("/w/ROOT/SYS").file("/w/ROOT/SYS/KERNEL.TXT");
    tree.pseudo_dir("/w/ROOT/PROC").file("/w/ROOT/PROC/STAT.TXT");
    tree.unreadable_dir("/w/ROOT/LOCKED");
    const Context context = testing::context_over(tree);
    NameRules rules;
    rules.recurse = true;
    const Gathered gathered = gather(context, {"/w/ROOT/*.*"}, rules);
    EXPECT_EQ(paths_of(gathered), (Paths{"/w/ROOT/A.TXT", "/w/ROOT/SUB/B.TXT"}));
    EXPECT_EQ(gathered.errors, (Args{"/w/ROOT/LOCKED: cannot be read; nothing in it is taken"}));
    EXPECT_EQ(paths_of(gather(context, {"/w/ROOT/SYS"}, rules)), (Paths{"/w/ROOT/SYS/KERNEL.TXT"}));
}

TEST(UnmappedDosNames, RefuseTheLineWhenTheyNameTheArchiveOrTheDestination) {
    FakeTree tree;
    tree.file("/w/A.TXT");
    for (const char* archive : {"/w/B.ZIP", "/w/B.ARC", "/w/B.PAK", "/w/B.ZOO", "/w/B.LZH"})
        tree.file(archive);
    const Context context = testing::context_over(tree);
    struct Case {
        Plan (*program)(const Context&, const std::vector<std::string>&);
        Args line;
        std::string named;
    };
    const std::vector<Case> cases = {
        {plan_pkzip, {"-u", "%NOVAR\\B.ZIP", "@LUMA.MRK"}, "%NOVAR\\B.ZIP"},
        {plan_pkzip, {"-u", "OUT\\B", "A.TXT"}, "OUT\\B"},
        {plan_pkzip, {"-bOUT\\", "B.ZIP", "A.TXT"}, "OUT\\"},
        {plan_pkunzip, {"OUT\\B.ZIP"}, "OUT\\B.ZIP"},
        {plan_pkunzip, {"B.ZIP", "OUT\\SUB"}, "OUT\\SUB"},
        {plan_arc, {"a", "OUT\\B.ARC", "A.TXT"}, "OUT\\B.ARC"},
        {plan_arc, {"x", "B.ARC", "%NOVAR\\"}, "%NOVAR\\"},
        {plan_pkpak, {"-l", "OUT\\B.PAK", "A.TXT"}, "OUT\\B.PAK"},
        {plan_pkunpak, {"B.PAK", "OUT\\SUB"}, "OUT\\SUB"},
        {plan_zoo, {"x", "OUT\\B.ZOO"}, "OUT\\B.ZOO"},
        {plan_zoo, {"x", "B.ZOO", "OUT\\SUB"}, "OUT\\SUB"},
        {plan_lha, {"a", "%NOVAR\\B.LZH", "A.TXT"}, "%NOVAR\\B.LZH"},
        {plan_lha, {"e", "B.LZH", "OUT\\SUB"}, "OUT\\SUB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.line));
        const Plan plan = c.program(context, c.line);
        EXPECT_TRUE(plan.refused);
        EXPECT_TRUE(plan.commands.empty());
        EXPECT_TRUE(plan.make_directories.empty());
        EXPECT_EQ(plan.errors,
                  (std::vector<std::string>{c.named +
                                            ": a DOS name that names no host file; nothing done"}));
    }
}

TEST(UnmappedDosNames, AreNamedFilesNotTakenWhileAHostNameWithABackslashIsTaken) {
    FakeTree tree;
    tree.file("/w/A.TXT").file("/w/odd\\name.txt");
    tree.file("/w/LUMA.MRK", "OUT\\X.TXT\r\n/w/A.TXT\r\nodd\\name.txt\r\n");
    const Context context = testing::context_over(tree);
    for (const Plan& plan :
         {plan_pkzip(context, {"-u", "B.ZIP", "@LUMA.MRK"}),
          plan_lha(context, {"a", "B.LZH", "OUT\\X.TXT", "/w/A.TXT", "odd\\name.txt"})}) {
        EXPECT_FALSE(plan.refused);
        EXPECT_EQ(plan.errors,
                  (std::vector<std::string>{"OUT\\X.TXT: a DOS name that names no host file"}));
        std::vector<std::string> stored = plan.must_hold;
        if (plan.own)
            for (const ArchiveFile& file : plan.own->files) stored.push_back(file.stored);
        EXPECT_EQ(stored, (std::vector<std::string>{"A.TXT", "odd\\name.txt"}));
    }
}

}  // namespace
}  // namespace goby::archivers
