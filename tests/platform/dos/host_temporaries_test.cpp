#include "platform/dos/host_temporaries.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "support/host_files.h"

namespace goby {
namespace {

using test_files::read_host_file;
using test_files::write_host_file;

// A work directory and a state directory of the test's own, so that the records of
// temporaries are the test's alone.
class HostTemporaries : public testing::Test {
  protected:
    void SetUp() override {
        root_ = make_own_directory(temporary_root(), "goby-test-temporaries");
        ASSERT_FALSE(root_.empty());
        if (const char* old = std::getenv("XDG_STATE_HOME")) old_state_ = old;
        setenv("XDG_STATE_HOME", (root_ + "/state").c_str(), 1);
        dir_ = root_ + "/work";
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        if (old_state_)
            setenv("XDG_STATE_HOME", old_state_->c_str(), 1);
        else
            unsetenv("XDG_STATE_HOME");
        remove_host_tree(root_);
    }

    std::set<std::string> left_in(const std::string& dir) const {
        std::set<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            left.insert(entry.path().filename().string());
        return left;
    }
    std::size_t records() const { return left_in(temporaries_record_directory()).size(); }

    // Runs made in a child that ends without removing what it made; its id.
    static pid_t dead_run(const std::function<void()>& made) {
        const pid_t child = fork();
        if (child == 0) {
            made();
            _exit(0);
        }
        waitpid(child, nullptr, 0);
        return child;
    }

    std::string root_, dir_;
    std::optional<std::string> old_state_;
};

std::string name_of(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

TEST_F(HostTemporaries, OurOwnDirectoryIsPrivateAndRecordedUntilRemoved) {
    const std::string made = make_own_directory(dir_, "goby-test-own");
    ASSERT_FALSE(made.empty());
    EXPECT_TRUE(name_of(made).starts_with("goby-test-own-" + std::to_string(getpid()) + "-"));
    struct stat st {};
    ASSERT_EQ(lstat(made.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(records(), 1u);
    struct stat records_dir {};
    ASSERT_EQ(lstat(temporaries_record_directory().c_str(), &records_dir), 0);
    EXPECT_EQ(records_dir.st_mode & 0777, 0700u);
    remove_own_temporary(made);
    EXPECT_FALSE(std::filesystem::exists(made));
    EXPECT_EQ(records(), 0u);
}

// Only what a dead run made goes, with all it holds and nothing a link in it points
// to. Names forged from the real ones stay, whoever wrote them: a tree of the user's
// with the dead run's own name, a plain file, a copy of a real temporary, and an entry
// put where a real one was.
TEST_F(HostTemporaries, ADeadRunsOwnGoAndForgedNamesStay) {
    const std::string kept = root_ + "/kept";
    write_host_file(kept + "/precious.txt", "precious");
    std::string real_dir, real_file, replaced;
    const std::string real_dir_file = dir_ + "/real-dir", real_file_file = dir_ + "/real-file";
    const pid_t dead = dead_run([&] {
        const std::string made = make_own_directory(dir_, list_copies_prefix);
        write_host_file(made + "/LUMA.MRK", "x");
        write_host_file(made + "/deep/er/A.TXT", "x");
        symlink(kept.c_str(), (made + "/deep/out").c_str());
        write_host_file(real_dir_file, made);
        const int dir_fd = open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
        std::string name;
        close(
            make_own_file(TemporaryRecords::of_process(), dir_fd, dir_, stage_prefix, 0600, name));
        write_host_file(real_file_file, dir_ + "/" + name);
        make_own_directory(dir_, "goby-archiver");
    });
    real_dir = read_host_file(real_dir_file);
    real_file = read_host_file(real_file_file);
    ASSERT_FALSE(real_dir.empty());
    ASSERT_FALSE(real_file.empty());
    std::filesystem::remove(real_dir_file);
    std::filesystem::remove(real_file_file);
    ASSERT_EQ(records(), 3u);
    // The third real one is gone; the user's own directory stands in its place.
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
        if (entry.path().filename().string().starts_with("goby-archiver-"))
            replaced = entry.path().string();
    }
    ASSERT_FALSE(replaced.empty());
    // Made while the real one still holds its inode, which the new one cannot take.
    std::filesystem::rename(replaced, root_ + "/moved-away");
    write_host_file(replaced + "/MINE.TXT", "mine");
    std::filesystem::remove(root_ + "/moved-away");

    const std::string tag = std::to_string(dead);
    write_host_file(dir_ + "/goby-lists-" + tag + "-my-photos/IMG.JPG", "photo");
    write_host_file(dir_ + "/goby-lists-" + tag + "-notes.txt", "notes");
    write_host_file(dir_ + "/.goby-stage-" + tag + "-thesis/ch1.tex", "thesis");
    std::filesystem::copy(real_dir, real_dir + "-copy", std::filesystem::copy_options::recursive);

    remove_dead_temporaries();
    const std::set<std::string> forged = {
        "goby-lists-" + tag + "-my-photos", "goby-lists-" + tag + "-notes.txt",
        ".goby-stage-" + tag + "-thesis", name_of(real_dir) + "-copy", name_of(replaced)};
    EXPECT_EQ(left_in(dir_), forged);
    EXPECT_EQ(read_host_file(replaced + "/MINE.TXT"), "mine");
    EXPECT_EQ(read_host_file(kept + "/precious.txt"), "precious");
    EXPECT_EQ(records(), 0u);
}

// A live process's temporaries stay; a record of a pid that lives but started at
// another time (the id was given again) is of a run gone.
TEST_F(HostTemporaries, LiveRunsKeepTheirsAndAReusedIdIsNoProof) {
    const std::string mine = make_own_directory(dir_, "goby-test-live");
    ASSERT_FALSE(mine.empty());
    const std::string records_dir = temporaries_record_directory();
    const std::string record = *left_in(records_dir).begin();
    remove_dead_temporaries();
    EXPECT_TRUE(std::filesystem::exists(mine));
    // The same entry, recorded as made by a process of this id that started earlier.
    const std::size_t after_boot = record.find('-'), after_pid = record.find('-', after_boot + 1),
                      after_start = record.find('-', after_pid + 1);
    const unsigned long long start =
        std::stoull(record.substr(after_pid + 1, after_start - after_pid - 1));
    const std::string earlier =
        record.substr(0, after_pid + 1) + std::to_string(start - 1) + record.substr(after_start);
    std::filesystem::rename(records_dir + "/" + record, records_dir + "/" + earlier);
    remove_dead_temporaries();
    EXPECT_FALSE(std::filesystem::exists(mine));
    EXPECT_EQ(records(), 0u);
}

// Another user's entry stays, though the record names it; root can make one.
TEST_F(HostTemporaries, AnotherUsersEntryStays) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a directory to another user";
    std::string made;
    const std::string path_file = dir_ + "/path";
    dead_run([&] { write_host_file(path_file, make_own_directory(dir_, "goby-archiver")); });
    made = read_host_file(path_file);
    ASSERT_FALSE(made.empty());
    ASSERT_EQ(chown(made.c_str(), 4242, 4242), 0);
    remove_dead_temporaries();
    EXPECT_TRUE(std::filesystem::exists(made));
}

// Records in a directory others may write prove nothing: none are kept there, and a
// sweep removes nothing by them.
TEST_F(HostTemporaries, RecordsOthersMayWriteAreNotUsed) {
    const std::string records_dir = temporaries_record_directory();
    ASSERT_FALSE(records_dir.empty());
    std::string made;
    const std::string path_file = dir_ + "/path";
    dead_run([&] { write_host_file(path_file, make_own_directory(dir_, "goby-archiver")); });
    made = read_host_file(path_file);
    ASSERT_EQ(chmod(records_dir.c_str(), 0777), 0);
    EXPECT_EQ(temporaries_record_directory(), "");
    remove_dead_temporaries();
    EXPECT_TRUE(std::filesystem::exists(made));
    chmod(records_dir.c_str(), 0700);
}

}  // namespace
}  // namespace goby
