#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos/dos_fixture.h"
#include "support/time_limit.h"

namespace goby {
namespace {

using testing::DosTree;

std::size_t temporaries_in(const std::string& host_dir) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(host_dir))
        if (entry.path().filename().string().starts_with(".goby-")) ++count;
    return count;
}

std::string file_text(const char* host_path) {
    std::string out;
    const int fd = ::open(host_path, O_RDONLY | O_CLOEXEC);
    char buffer[256];
    for (ssize_t got = 0; fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(got));
    if (fd >= 0) ::close(fd);
    return out;
}

std::string lines_of(Dos& dos, const std::string& name) {
    DosFile file;
    if (!dos.open(name, file).ok()) return "(not opened)";
    std::string out, line;
    while (!dos.at_end(file)) {
        if (!dos.read_line(file, line).ok()) return "(read failed)";
        out += line + "|";
    }
    return out;
}

TEST(DosFiles, LinesEndInCrLfAndReadBackEitherWay) {
    DosTree tree;
    DosFile file;
    ASSERT_TRUE(tree.dos().create("list.mrk", file).ok());
    ASSERT_TRUE(tree.dos().write_line(file, "C:\\WORK\\A.TXT").ok());
    ASSERT_TRUE(tree.dos().write_line(file, "").ok());
    ASSERT_TRUE(tree.dos().close(file).ok());
    EXPECT_EQ(tree.read("LIST.MRK"), "C:\\WORK\\A.TXT\r\n\r\n");
    // A lone CR is part of the line.
    tree.file("mixed.txt", "one\r\ntwo\nthree\r\rfour");
    EXPECT_EQ(lines_of(tree.dos(), "MIXED.TXT"), "one|two|three\r\rfour|");
}

// A list line holds a 255-character directory and an 8.3 name: 267 characters come
// whole, a longer line is never given as a line, and the next one is not lost.
TEST(DosFiles, ALineOfUpTo267CharactersIsWholeALongerOneIsRefused) {
    DosTree tree;
    const std::string longest = std::string(255, 'd') + "ABCDEFGH.TXT";
    tree.file("long.txt", longest + "\r\n" + longest + "\n" + longest + "X\r\n" + longest +
                              "XY\nnext\n" + std::string(40000, 'c') + "\nend");
    DosFile file;
    ASSERT_TRUE(tree.dos().open("LONG.TXT", file).ok());
    std::vector<std::pair<int, std::string>> lines;
    for (std::string line; !tree.dos().at_end(file);) {
        const int code = tree.dos().read_line(file, line).code;
        lines.emplace_back(code, line);
    }
    EXPECT_EQ(lines,
              (std::vector<std::pair<int, std::string>>{{dos_ok, longest},
                                                        {dos_ok, longest},
                                                        {dos_invalid_data, longest},
                                                        {dos_invalid_data, longest},
                                                        {dos_ok, "next"},
                                                        {dos_invalid_data, std::string(267, 'c')},
                                                        {dos_ok, "end"}}));
}

TEST(DosFiles, RecordsRoundTripAndAShortOneIsAnError) {
    DosTree tree;
    std::vector<std::uint8_t> record(186);
    for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(i * 7);
    DosFile file;
    ASSERT_TRUE(tree.dos().create("GOBY.CFG", file, true).ok());
    ASSERT_TRUE(tree.dos().write_record(file, record).ok());
    ASSERT_TRUE(tree.dos().close(file).ok());
    std::vector<std::uint8_t> back(186);
    ASSERT_TRUE(tree.dos().open("goby.cfg", file).ok());
    ASSERT_TRUE(tree.dos().read_record(file, back).ok());
    EXPECT_EQ(back, record);
    EXPECT_EQ(tree.dos().read_record(file, back).code, dos_read_fault);
    EXPECT_EQ(tree.dos().write_record(file, record).code, dos_access_denied);
    EXPECT_TRUE(tree.dos().close(file).ok());
    EXPECT_EQ(tree.dos().close(file).code, dos_invalid_handle);
}

TEST(DosFiles, WritingAnExistingDosNameWritesTheHostFileBehindIt) {
    DosTree tree;
    tree.file("readme.txt", "old");
    tree.file("LongFileName.txt", "old");
    DosFile file;
    ASSERT_TRUE(tree.dos().create("README.TXT", file).ok());
    tree.dos().write_line(file, "new");
    tree.dos().close(file);
    ASSERT_TRUE(tree.dos().create("LONGFI~1.TXT", file, true).ok());
    tree.dos().write_line(file, "new");
    tree.dos().close(file);
    EXPECT_EQ(tree.read("readme.txt"), "new\r\n");
    EXPECT_EQ(tree.read("LongFileName.txt"), "new\r\n");
    EXPECT_EQ(tree.names("*.*", attr_archive),
              (std::vector<std::string>{"LONGFI~1.TXT", "README.TXT"}));
}

TEST(DosFiles, ASafeSaveKeepsModeAndLinks) {
    DosTree tree;
    tree.file("real.cfg", "old", 0600);
    symlink("real.cfg", tree.path("link.cfg").c_str());
    DosFile file;
    ASSERT_TRUE(tree.dos().create("LINK.CFG", file, true).ok());
    tree.dos().write_line(file, "new");
    ASSERT_TRUE(tree.dos().close(file).ok());
    EXPECT_EQ(tree.read("real.cfg"), "new\r\n");
    struct stat st {};
    lstat(tree.path("link.cfg").c_str(), &st);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    stat(tree.path("real.cfg").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The old file survives a full disk and a kill before the rename; no temporary is left.
TEST(DosFiles, ASafeSaveThatFailsLeavesTheOldFileIntact) {
    DosTree tree;
    tree.file("goby.exl", "*.BAK\r\n");
    const pid_t full_disk = fork();
    if (full_disk == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        DosFile file;
        if (!tree.dos().create("GOBY.EXL", file, true).ok()) _exit(10);
        bool failed = false;
        for (int i = 0; i < 1000 && !failed; ++i)
            failed = !tree.dos().write_line(file, "*.TMP").ok();
        const DosResult closed = tree.dos().close(file);
        _exit(failed && closed.code != dos_ok ? 0 : 11);
    }
    int status = 0;
    waitpid(full_disk, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(tree.read("goby.exl"), "*.BAK\r\n");

    const pid_t killed = fork();
    if (killed == 0) {
        DosFile file;
        tree.dos().create("GOBY.EXL", file, true);
        tree.dos().write_line(file, "*.TMP");
        raise(SIGKILL);
    }
    waitpid(killed, &status, 0);
    EXPECT_EQ(tree.read("goby.exl"), "*.BAK\r\n");
    // The killed writer's temporary takes no DOS name; the full disk's was removed.
    EXPECT_EQ(tree.names("*.*", 0x37), (std::vector<std::string>{"GOBY.EXL"}));
    EXPECT_EQ(temporaries_in(tree.root()), 1u);
}

// A safe save's temporary never takes a DOS name, and the next save removes those that
// saves killed before their end made; names that only look like them stay, files and
// directories alike.
TEST(DosFiles, TemporariesOfSavesAreOutOfSightAndCleanedUp) {
    DosTree tree;
    tree.dir("sub");
    const std::string old_state =
        std::getenv("XDG_STATE_HOME") ? std::getenv("XDG_STATE_HOME") : "";
    setenv("XDG_STATE_HOME", tree.path("state").c_str(), 1);
    const pid_t killed = fork();
    if (killed == 0) {
        DosFile file;
        tree.dos().create("SUB\\GOBY.EXL", file, true);
        raise(SIGKILL);
    }
    waitpid(killed, nullptr, 0);
    ASSERT_EQ(temporaries_in(tree.path("sub")), 1u);
    const std::string gone = std::to_string(killed);
    tree.file("sub/.goby-" + gone + "-7.tmp");
    tree.file("sub/.goby-x-7.tmp");  // not one of ours by its name either
    const std::string users_dir = "sub/.goby-" + gone + "-8.tmp";
    tree.dir(users_dir);
    tree.file(users_dir + "/KEEP.TXT");
    DosFile file;
    ASSERT_TRUE(tree.dos().create("SUB\\LIST.MRK", file, true).ok());
    EXPECT_EQ(tree.names("SUB\\*.*", 0x37), (std::vector<std::string>{".", "..", "GOBY-X~1.TMP"}));
    tree.dos().write_line(file, "A.TXT");
    ASSERT_TRUE(tree.dos().close(file).ok());
    EXPECT_EQ(temporaries_in(tree.path("sub")), 3u);  // the forged two and the directory
    EXPECT_EQ(access(tree.path("sub/.goby-" + gone + "-7.tmp").c_str(), F_OK), 0);
    EXPECT_EQ(tree.names("SUB\\*.*", 0x37),
              (std::vector<std::string>{".", "..", "GOBY-X~1.TMP", "LIST.MRK"}));
    EXPECT_EQ(access(tree.path(users_dir + "/KEEP.TXT").c_str(), F_OK), 0);
    if (old_state.empty())
        unsetenv("XDG_STATE_HOME");
    else
        setenv("XDG_STATE_HOME", old_state.c_str(), 1);
}

// The new bytes are on the disk before the new file takes the old one's place.
TEST(DosFiles, ASafeSaveSyncsBeforeItRenames) {
    std::vector<std::string> steps;
    SaveSteps watched{[&](int fd) {
                          steps.push_back("sync");
                          return fsync(fd);
                      },
                      [&](const char* from, const char* to) {
                          steps.push_back("rename, old file holding: " + file_text(to));
                          return rename(from, to);
                      }};
    DosTree tree({}, {}, watched);
    tree.file("goby.exl", "*.BAK\r\n");
    DosFile file;
    ASSERT_TRUE(tree.dos().create("GOBY.EXL", file, true).ok());
    tree.dos().write_line(file, "*.TMP");
    EXPECT_TRUE(steps.empty());
    ASSERT_TRUE(tree.dos().close(file).ok());
    EXPECT_EQ(steps, (std::vector<std::string>{"sync", "rename, old file holding: *.BAK\r\n"}));
    EXPECT_EQ(tree.read("goby.exl"), "*.TMP\r\n");

    // A failed sync renames nothing.
    DosTree failing({}, {},
                    SaveSteps{[](int) {
                                  errno = EIO;
                                  return -1;
                              },
                              watched.rename});
    failing.file("goby.exl", "*.BAK\r\n");
    ASSERT_TRUE(failing.dos().create("GOBY.EXL", file, true).ok());
    failing.dos().write_line(file, "*.TMP");
    steps.clear();
    EXPECT_EQ(failing.dos().close(file).code, dos_write_fault);
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(failing.read("goby.exl"), "*.BAK\r\n");
    EXPECT_EQ(temporaries_in(failing.root()), 0u);
}

TEST(DosFiles, FailuresAreValues) {
    DosTree tree;
    tree.dir("sub");
    DosFile file;
    EXPECT_EQ(tree.dos().open("MISSING.TXT", file).code, dos_file_not_found);
    EXPECT_EQ(tree.dos().open("NODIR\\A.TXT", file).code, dos_path_not_found);
    EXPECT_EQ(tree.dos().open("SUB", file).code, dos_access_denied);
    EXPECT_EQ(tree.dos().create("SUB", file).code, dos_access_denied);
    EXPECT_EQ(tree.dos().create("NODIR\\A.TXT", file).code, dos_path_not_found);
    EXPECT_EQ(tree.dos().erase("MISSING.TXT").code, dos_file_not_found);
    EXPECT_EQ(tree.dos().erase("SUB").code, dos_access_denied);
    tree.file("gone.txt");
    EXPECT_TRUE(tree.dos().erase("C:\\SUB\\..\\GONE.TXT").ok());
    EXPECT_TRUE(tree.names("GONE.TXT", attr_archive).empty());
    chmod(tree.path("sub").c_str(), 0555);
    if (geteuid() != 0) {
        const DosResult denied = tree.dos().create("SUB\\NEW.TXT", file, true);
        EXPECT_EQ(denied.code, dos_access_denied);
        EXPECT_FALSE(denied.reason.empty());
    }
    chmod(tree.path("sub").c_str(), 0755);
}

TEST(DosFiles, AReadOnlyFileIsNotOverwritten) {
    DosTree tree;
    tree.file("keep.cfg", "old", 0444);
    for (const bool safely : {false, true}) {
        DosFile file;
        EXPECT_EQ(tree.dos().create("KEEP.CFG", file, safely).code, dos_access_denied) << safely;
        EXPECT_FALSE(file.is_open());
    }
    EXPECT_EQ(tree.read("keep.cfg"), "old");
}

TEST(DosFiles, CreatingOverAFifoWithoutAReaderDoesNotWait) {
    DosTree tree;
    mkfifo(tree.path("pipe").c_str(), 0644);
    const pid_t writer = fork();
    if (writer == 0) {
        alarm(5);  // a stalled create ends here instead of hanging the suite
        DosFile file;
        _exit(tree.dos().create("PIPE", file, true).code == dos_access_denied ? 0 : 1);
    }
    int status = 0;
    waitpid(writer, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A FIFO without a writer, a directory: refused at once, as a file that cannot be opened.
TEST(DosFiles, OnlyARegularFileIsOpenedToRead) {
    DosTree tree;
    mkfifo(tree.path("pipe").c_str(), 0644);
    tree.dir("sub");
    tree.file("list.mrk", "A.TXT\r\n");
    const bool in_time = test_limits::finishes_within(20, [&tree] {
        DosFile file;
        const DosResult pipe = tree.dos().open("PIPE", file);
        const DosResult sub = tree.dos().open("SUB", file);
        const bool refused =
            pipe.code == dos_access_denied && sub.code == dos_access_denied && !file.is_open();
        return refused && lines_of(tree.dos(), "LIST.MRK") == "A.TXT|";
    });
    EXPECT_TRUE(in_time);
}

TEST(DosMemory, FreeMemoryIsTheHostsAvailableMemory) {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::int64_t kib = -1;
    std::string unit;
    while (meminfo >> key >> kib >> unit && key != "MemAvailable:") {
    }
    if (key != "MemAvailable:") GTEST_SKIP() << "no MemAvailable on this host";
    DosTree tree;
    // The figure moves between two reads; it must be the same one, in bytes.
    const double ratio =
        static_cast<double>(tree.dos().free_memory()) / static_cast<double>(kib * 1024);
    EXPECT_GT(ratio, 0.9);
    EXPECT_LT(ratio, 1.1);
}

}  // namespace
}  // namespace goby
