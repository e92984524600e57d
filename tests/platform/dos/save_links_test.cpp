// Where a save goes when its name is a link, and GOBY's own temporaries, which go
// onto nothing but a regular file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/dos/dos_fixture.h"
#include "platform/dos/dos_save.h"

namespace goby {
namespace {

using testing::DosTree;

bool is_link(const std::string& host_path) {
    struct stat st {};
    return lstat(host_path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

TEST(SaveLinks, TheKernelsRuleForFollowingALink) {
    constexpr uid_t user = 1000, owner = 2000, stranger = 3000, root = 0;
    struct Case {
        mode_t dir_mode;
        uid_t dir_owner;
        uid_t link_owner;
        uid_t follower;
        bool followed;
    };
    const Case cases[] = {
        {01777, owner, user, user, true},         // the user's own link in /tmp
        {01777, owner, owner, user, true},        // the directory owner's
        {01777, owner, stranger, user, false},    // a stranger's in a shared directory
        {01777, user, stranger, user, false},     // ... even one the user owns
        {01777, root, stranger, root, false},     // root is held to it too
        {01777, stranger, stranger, root, true},  // a stranger's own directory
        {00777, owner, stranger, user, true},     // not sticky
        {01775, owner, stranger, user, true},     // sticky, not world-writable
        {00755, owner, stranger, user, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(link_may_be_followed(S_IFDIR | c.dir_mode, c.dir_owner, c.link_owner, c.follower),
                  c.followed)
            << std::oct << c.dir_mode << std::dec << " dir " << c.dir_owner << " link "
            << c.link_owner << " user " << c.follower;
    }
}

// As root the test can give a link to another user, as a stranger would plant it in
// a shared directory; the kernel's own rule may be off, so the save must keep it.
TEST(SaveLinks, ASaveFollowsALinkInASharedDirectoryOnlyWhereTheKernelWould) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
    constexpr uid_t stranger = 4242;
    DosTree tree;
    tree.dir("shared", 01777);
    tree.dir("outside");
    tree.file("outside/target.txt", "precious");
    const std::string link = tree.path("shared/goby.exl");
    ASSERT_EQ(symlink(tree.path("outside/target.txt").c_str(), link.c_str()), 0);
    // A link of the user's own that leads on to the planted one.
    ASSERT_EQ(symlink(link.c_str(), tree.path("chain.exl").c_str()), 0);
    struct Case {
        std::string name;
        uid_t link_owner;
        uid_t dir_owner;
        bool safely;
        bool followed;
    };
    const Case cases[] = {
        {"SHARED\\GOBY.EXL", 0, 0, true, true},
        {"SHARED\\GOBY.EXL", stranger, 0, true, false},
        {"SHARED\\GOBY.EXL", stranger, 0, false, false},
        {"SHARED\\GOBY.EXL", stranger, stranger, true, true},
        {"CHAIN.EXL", stranger, 0, true, false},
        {"CHAIN.EXL", 0, 0, true, true},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(lchown(link.c_str(), c.link_owner, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(chown(tree.path("shared").c_str(), c.dir_owner, static_cast<gid_t>(-1)), 0);
        chmod(tree.path("shared").c_str(), 01777);
        DosFile file;
        const DosResult created = tree.dos().create(c.name, file, c.safely);
        if (c.followed) {
            ASSERT_TRUE(created.ok()) << c.name << " " << c.link_owner << ": " << created.reason;
            tree.dos().write_line(file, "new");
            EXPECT_TRUE(tree.dos().close(file).ok());
            EXPECT_EQ(tree.read("outside/target.txt"), "new\r\n") << c.name;
            tree.file("outside/target.txt", "precious");
        } else {
            EXPECT_EQ(created.code, dos_access_denied) << c.name << " " << c.link_owner;
            EXPECT_FALSE(file.is_open());
            EXPECT_EQ(tree.read("outside/target.txt"), "precious") << c.name;
        }
        EXPECT_TRUE(is_link(link));
    }
}

// LUMA.MRK and the like: a link there, even the user's own or one that leads nowhere,
// and a FIFO are refused at once, and nothing is written where they point.
TEST(SaveLinks, OwnTemporariesGoOntoNothingButARegularFile) {
    DosTree tree;
    tree.file("elsewhere.txt", "precious");
    const std::string luma = tree.path("LUMA.MRK");
    DosFile file;
    for (const char* target : {"elsewhere.txt", "nowhere.txt"}) {
        ASSERT_EQ(symlink(target, luma.c_str()), 0);
        EXPECT_EQ(tree.dos().create("LUMA.MRK", file, Creation::own_temporary).code,
                  dos_access_denied)
            << target;
        EXPECT_TRUE(is_link(luma));
        unlink(luma.c_str());
    }
    EXPECT_EQ(tree.read("elsewhere.txt"), "precious");
    EXPECT_FALSE(std::filesystem::exists(tree.path("nowhere.txt")));
    ASSERT_EQ(mkfifo(luma.c_str(), 0644), 0);
    EXPECT_EQ(tree.dos().create("LUMA.MRK", file, Creation::own_temporary).code, dos_access_denied);
    unlink(luma.c_str());

    // A regular one is the system's own, overwritten.
    tree.file("LUMA.MRK", "old");
    ASSERT_TRUE(tree.dos().create("LUMA.MRK", file, Creation::own_temporary).ok());
    tree.dos().write_line(file, "C:\\A.TXT");
    ASSERT_TRUE(tree.dos().close(file).ok());
    EXPECT_EQ(tree.read("LUMA.MRK"), "C:\\A.TXT\r\n");
}

// A fresh file is never one that is there already: not under its DOS name, whatever
// the host spelling, and not a link that leads nowhere, which the DOS view leaves out.
TEST(SaveLinks, AFreshFileTakesNoNameThatIsThere) {
    DosTree tree;
    tree.file("taken.exl", "mine");
    ASSERT_EQ(symlink("nowhere.txt", tree.path("DANGLING.EXL").c_str()), 0);
    DosFile file;
    EXPECT_EQ(tree.dos().create("TAKEN.EXL", file, Creation::fresh).code, dos_file_exists);
    EXPECT_EQ(tree.dos().create("DANGLING.EXL", file, Creation::fresh).code, dos_file_exists);
    EXPECT_EQ(tree.read("taken.exl"), "mine");
    EXPECT_FALSE(std::filesystem::exists(tree.path("nowhere.txt")));
    ASSERT_TRUE(tree.dos().create("NEW.EXL", file, Creation::fresh).ok());
    tree.dos().write_line(file, "*.BAK");
    ASSERT_TRUE(tree.dos().close(file).ok());
    EXPECT_EQ(tree.read("NEW.EXL"), "*.BAK\r\n");
}

}  // namespace
}  // namespace goby
