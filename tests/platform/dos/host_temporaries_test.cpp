#include "platform/dos/host_temporaries.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/host_files.h"

namespace goby {
namespace {

using test_files::read_host_file;
using test_files::write_host_file;

// The id of a process that has ended, and whose end was waited for.
pid_t gone_process() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

TEST(HostTemporaries, TheProcessIsReadFromTheName) {
    struct Case {
        const char* name;
        pid_t process;
    };
    const Case cases[] = {
        {"goby-lists-123-AbC9x1", 123},
        {"goby-lists-123-", 123},
        {"goby-lists-123", 0},  // no dash after the number
        {"goby-lists-AbC9x1", 0},
        {"goby-lists--123-x", 0},
        {"goby-lists-0-x", 0},
        {"goby-lists-12a-x", 0},
        {"goby-lists-99999999999999999999-x", 0},
        {"goby-listsX123-x", 0},
        {"goby-archiver-123-x", 0},
        {"xgoby-lists-123-x", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(process_in_name(c.name, "goby-lists"), c.process) << c.name;
}

TEST(HostTemporaries, OurOwnDirectoryCarriesOurProcess) {
    const std::string parent = temporary_root();
    const std::string made = make_own_directory(parent, "goby-test-own");
    ASSERT_FALSE(made.empty());
    const std::string name = made.substr(made.rfind('/') + 1);
    EXPECT_EQ(process_in_name(name, "goby-test-own"), getpid());
    struct stat st {};
    ASSERT_EQ(lstat(made.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    remove_host_tree(made);
    EXPECT_FALSE(std::filesystem::exists(made));
}

// Only what a dead process of the user's left goes, and with it nothing a link in it
// points to; a link by the name goes itself.
TEST(HostTemporaries, DeadOnesAreRemovedAndNothingElse) {
    const std::string root = make_own_directory(temporary_root(), "goby-test-sweep");
    ASSERT_FALSE(root.empty());
    const std::string dir = root + "/tmp", kept = root + "/kept";
    write_host_file(kept + "/precious.txt", "precious");
    const std::string dead = std::to_string(gone_process());
    const std::string mine = std::to_string(getpid());
    // A dead run's tree, with a link inside that leads out of it.
    write_host_file(dir + "/goby-lists-" + dead + "-aaaaaa/LUMA.MRK", "x");
    write_host_file(dir + "/goby-lists-" + dead + "-aaaaaa/deep/er/A.TXT", "x");
    ASSERT_EQ(symlink(kept.c_str(), (dir + "/goby-lists-" + dead + "-aaaaaa/deep/out").c_str()), 0);
    ASSERT_EQ(symlink(kept.c_str(), (dir + "/goby-lists-" + dead + "-link").c_str()), 0);
    write_host_file(dir + "/goby-lists-" + dead + "-file", "x");
    write_host_file(dir + "/goby-lists-1-live/A", "x");  // init lives on
    write_host_file(dir + "/goby-lists-" + mine + "-ours/A", "x");
    write_host_file(dir + "/goby-archiver-" + dead + "-other/A", "x");
    write_host_file(dir + "/goby-lists-oldstyle/A", "x");
    remove_dead_temporaries(dir, {"goby-lists"});
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left,
              (std::set<std::string>{"goby-lists-1-live", "goby-lists-" + mine + "-ours",
                                     "goby-archiver-" + dead + "-other", "goby-lists-oldstyle"}));
    EXPECT_EQ(read_host_file(kept + "/precious.txt"), "precious");
    remove_host_tree(root);
}

// Another user's leavings stay, though its process is gone; root can make them.
TEST(HostTemporaries, AnotherUsersAreNotRemoved) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a directory to another user";
    const std::string dir = make_own_directory(temporary_root(), "goby-test-sweep");
    ASSERT_FALSE(dir.empty());
    const std::string theirs = dir + "/goby-archiver-" + std::to_string(gone_process()) + "-x";
    write_host_file(theirs + "/A", "x");
    ASSERT_EQ(chown(theirs.c_str(), 4242, 4242), 0);
    remove_dead_temporaries(dir, {"goby-archiver"});
    EXPECT_TRUE(std::filesystem::exists(theirs + "/A"));
    remove_host_tree(dir);
}

}  // namespace
}  // namespace goby
