#include "platform/dos/dos_alias_store.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "platform/dos/dos.h"
#include "platform/dos/dos_fixture.h"
#include "platform/dos/scratch_dos.h"
#include "support/time_limit.h"

namespace goby {
namespace {

using testing::DosTree;
using Aliases = std::map<std::string, std::string>;

// A state directory of the test's own: the user's is never written.
struct StateDirectory {
    StateDirectory() : path(make_temporary_directory("goby-state")) {}
    ~StateDirectory() { remove_host_tree(path); }
    StateDirectory(const StateDirectory&) = delete;
    StateDirectory& operator=(const StateDirectory&) = delete;
    std::string store_file(const std::string& host_dir) const {
        return AliasStore(path + "/goby/aliases", SaveSteps::of_host()).file_of(host_dir);
    }
    std::string path;
};

// The DOS name of each host file as a new run of GOBY gives it.
Aliases run(const DosTree& tree, const std::string& state, const std::vector<std::string>& names) {
    Dos dos(DosSetup{{{'C', tree.root()}}, tree.root(), {}, {}, state});
    Aliases out;
    for (const auto& name : names) out[name] = dos.dos_path(tree.path(name)).value_or("?");
    return out;
}

std::string text_of(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::string out;
    char buffer[4096];
    for (ssize_t got = 0; fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(got));
    if (fd >= 0) ::close(fd);
    return out;
}

void write_text(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
}

const std::vector<std::string> three = {"long name 0.txt", "long name a.txt", "long name b.txt"};

TEST(AliasStore, AliasesStayPutAcrossRuns) {
    DosTree tree;
    StateDirectory state;
    tree.file("long name a.txt");
    tree.file("long name b.txt");
    EXPECT_EQ(run(tree, state.path, {"long name a.txt", "long name b.txt"}),
              (Aliases{{"long name a.txt", "C:\\LONGNA~1.TXT"},
                       {"long name b.txt", "C:\\LONGNA~2.TXT"}}));
    // A name that sorts first arrives between runs: the others keep theirs.
    tree.file("long name 0.txt");
    const Aliases kept = {{"long name 0.txt", "C:\\LONGNA~3.TXT"},
                          {"long name a.txt", "C:\\LONGNA~1.TXT"},
                          {"long name b.txt", "C:\\LONGNA~2.TXT"}};
    EXPECT_EQ(run(tree, state.path, three), kept);
    EXPECT_EQ(run(tree, state.path, three), kept);

    // Without the store, a run gives what a fresh machine gives.
    const Aliases fresh = {{"long name 0.txt", "C:\\LONGNA~1.TXT"},
                           {"long name a.txt", "C:\\LONGNA~2.TXT"},
                           {"long name b.txt", "C:\\LONGNA~3.TXT"}};
    EXPECT_EQ(run(tree, "", three), fresh);
    ASSERT_EQ(unlink(state.store_file(tree.root()).c_str()), 0);
    EXPECT_EQ(run(tree, state.path, three), fresh);
    EXPECT_EQ(run(tree, state.path, three), fresh);
}

// Two sessions at once in one directory, each listing files the other made: an alias
// once given stays its file's in both, and after a restart.
TEST(AliasStore, TwoSessionsAtOnceAgreeOnEveryAlias) {
    DosTree tree;
    StateDirectory state;
    const DosSetup setup{{{'C', tree.root()}}, tree.root(), {}, {}, state.path};
    Dos a(setup), b(setup);
    const auto alias_in = [&](Dos& dos, const std::string& name) {
        return dos.dos_path(tree.path(name)).value_or("?");
    };
    tree.file("report one.txt");
    EXPECT_EQ(alias_in(a, "report one.txt"), "C:\\REPORT~1.TXT");
    EXPECT_EQ(alias_in(b, "report one.txt"), "C:\\REPORT~1.TXT");
    tree.file("report two.txt");
    EXPECT_EQ(alias_in(a, "report two.txt"), "C:\\REPORT~2.TXT");
    // b has not listed "report two.txt", and "report aaa.txt" sorts before it.
    tree.file("report aaa.txt");
    EXPECT_EQ(alias_in(b, "report aaa.txt"), "C:\\REPORT~3.TXT");
    EXPECT_EQ(alias_in(b, "report two.txt"), "C:\\REPORT~2.TXT");
    EXPECT_EQ(alias_in(a, "report aaa.txt"), "C:\\REPORT~3.TXT");
    const Aliases all = {{"report aaa.txt", "C:\\REPORT~3.TXT"},
                         {"report one.txt", "C:\\REPORT~1.TXT"},
                         {"report two.txt", "C:\\REPORT~2.TXT"}};
    EXPECT_EQ(run(tree, state.path, {"report aaa.txt", "report one.txt", "report two.txt"}), all);
}

// Two processes making and listing files in one directory at once: no alias names two
// files, and a run after them gives each file the alias it was given.
TEST(AliasStore, TwoProcessesAtOnceNeverGiveOneAliasToTwoFiles) {
    DosTree tree;
    StateDirectory state;
    constexpr int files_each = 100;
    const auto session = [&](char tag) {
        Dos dos(DosSetup{{{'C', tree.root()}}, tree.root(), {}, {}, state.path});
        std::string out;
        for (int i = 0; i < files_each; ++i) {
            const std::string name = std::string("report ") + tag + std::to_string(i) + ".txt";
            tree.file(name);
            out += name + "|" + dos.dos_path(tree.path(name)).value_or("?") + "\n";
        }
        write_text(state.path + "/given-" + tag, out);
    };
    std::vector<pid_t> children;
    for (const char tag : {'a', 'b'}) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            session(tag);
            _exit(0);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    Aliases given;                          // name to alias
    std::map<std::string, std::string> of;  // alias to name
    for (const char tag : {'a', 'b'}) {
        const std::string text = text_of(state.path + "/given-" + tag);
        for (std::size_t at = 0, end = 0; (end = text.find('\n', at)) != std::string::npos;
             at = end + 1) {
            const std::string line = text.substr(at, end - at);
            const std::string name = line.substr(0, line.find('|'));
            const std::string alias = line.substr(line.find('|') + 1);
            given[name] = alias;
            const auto [it, fresh] = of.emplace(alias, name);
            EXPECT_TRUE(fresh || it->second == name)
                << alias << " names " << it->second << " and " << name;
        }
    }
    ASSERT_EQ(given.size(), 2u * files_each);
    std::vector<std::string> names;
    for (const auto& [name, alias] : given) names.push_back(name);
    EXPECT_EQ(run(tree, state.path, names), given);
}

// A FIFO where the store file would be: passed over at once, and the run goes on
// with fresh aliases.
TEST(AliasStore, AFifoAsTheStoreFileDoesNotHoldTheRun) {
    DosTree tree;
    StateDirectory state;
    for (const auto& name : three) tree.file(name);
    const std::string store = state.store_file(tree.root());
    std::filesystem::create_directories(std::filesystem::path(store).parent_path());
    ASSERT_EQ(mkfifo(store.c_str(), 0644), 0);
    const Aliases fresh = {{"long name 0.txt", "C:\\LONGNA~1.TXT"},
                           {"long name a.txt", "C:\\LONGNA~2.TXT"},
                           {"long name b.txt", "C:\\LONGNA~3.TXT"}};
    EXPECT_TRUE(
        test_limits::finishes_within(20, [&] { return run(tree, state.path, three) == fresh; }));
}

// Anything amiss in a store file gives fresh aliases, never a wrong name, and the file
// is written anew.
TEST(AliasStore, ADamagedStoreGivesFreshAliasesAndIsRewritten) {
    DosTree tree;
    StateDirectory state;
    for (const auto& name : three) tree.file(name);
    tree.file("readme.txt");
    const Aliases fresh = {{"long name 0.txt", "C:\\LONGNA~1.TXT"},
                           {"long name a.txt", "C:\\LONGNA~2.TXT"},
                           {"long name b.txt", "C:\\LONGNA~3.TXT"},
                           {"readme.txt", "C:\\README.TXT"}};
    const std::vector<std::string> names = {"long name 0.txt", "long name a.txt", "long name b.txt",
                                            "readme.txt"};
    const std::string file = state.store_file(tree.root());
    const std::string head = "GOBY aliases 1\n" + tree.root() + "\n";
    const std::string a_first = "LONGNA~1.TXT long name a.txt\n";
    struct Case {
        const char* what;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"garbage", "\x01\x02 not a store \xff"},
        {"empty", ""},
        {"cut short", head + a_first},
        {"another directory", "GOBY aliases 1\n/elsewhere\n" + a_first + "end 1\n"},
        {"another version", "GOBY aliases 9\n" + tree.root() + "\n" + a_first + "end 1\n"},
        {"wrong count", head + a_first + "end 2\n"},
        {"bytes after the end", head + a_first + "end 1\nLONGNA~5.TXT long name b.txt\n"},
        {"one alias twice", head + a_first + "LONGNA~1.TXT long name b.txt\nend 2\n"},
        {"one name twice", head + a_first + "LONGNA~7.TXT long name a.txt\nend 2\n"},
        {"out of order", head + "LONGNA~2.TXT long name b.txt\n" + a_first + "end 2\n"},
        {"a line without a name", head + "LONGNA~1.TXT\nend 1\n"},
        {"a bad escape", head + "LONGNA~1.TXT long%2 name a.txt\nend 1\n"},
        {"a plain name for an alias", head + "README.TXT long name a.txt\nend 1\n"},
    };
    for (const Case& c : cases) {
        write_text(file, c.text);
        EXPECT_EQ(run(tree, state.path, names), fresh) << c.what;
        const std::string rewritten = text_of(file);
        EXPECT_NE(rewritten.find("LONGNA~2.TXT long name a.txt\n"), std::string::npos) << c.what;
        EXPECT_TRUE(rewritten.ends_with("end 3\n")) << c.what;
    }
    // A store entry no tail could have given that name is passed over; the rest hold.
    write_text(file, head + "README~1.TXT long name a.txt\nLONGNA~1.TXT long name b.txt\nend 2\n");
    EXPECT_EQ(run(tree, state.path, names).at("long name b.txt"), "C:\\LONGNA~1.TXT");
    EXPECT_EQ(run(tree, state.path, names).at("long name a.txt"), "C:\\LONGNA~3.TXT");
    // A store that cannot be read or written costs nothing but the aliases' memory.
    unlink(file.c_str());
    mkdir(file.c_str(), 0700);
    EXPECT_EQ(run(tree, "", names), fresh);
    EXPECT_EQ(run(tree, state.path, names), fresh);
}

// Names and directories with any bytes a host allows survive the store.
TEST(AliasStore, KeepsNamesWithAnyBytes) {
    DosTree tree;
    StateDirectory state;
    tree.dir("dir %41\nx");
    const std::vector<std::string> names = {"dir %41\nx/new\nline.txt", "dir %41\nx/100%.txt",
                                            "dir %41\nx/tab\there.txt"};
    for (const auto& name : names) tree.file(name);
    const Aliases first = run(tree, state.path, names);
    tree.file("dir %41\nx/%.txt");  // sorts first among them
    EXPECT_EQ(run(tree, state.path, names), first);
}

// A directory whose names all keep themselves has no store, and its store is not read.
TEST(AliasStore, OnlyDirectoriesWithTailsUseTheStore) {
    DosTree tree;
    StateDirectory state;
    tree.file("readme.txt");
    tree.file("GOBY.CFG");
    run(tree, state.path, {"readme.txt"});
    EXPECT_FALSE(std::filesystem::exists(state.path + "/goby"));
    const std::string file = state.store_file(tree.root());
    write_text(file, "left as it is");
    run(tree, state.path, {"readme.txt"});
    EXPECT_EQ(text_of(file), "left as it is");
    // Once its last long name is gone, the store is emptied in the first run that reads it.
    tree.file("long name.txt");
    run(tree, state.path, {"long name.txt"});
    EXPECT_TRUE(text_of(file).ends_with("end 1\n"));
}

// The next run that reads the store leaves in it the files present and only those: one
// gone, then one gone and another come, which keeps the count the same.
TEST(AliasStore, FilesGoneBetweenRunsLeaveTheStore) {
    DosTree tree;
    StateDirectory state;
    for (const auto& name : three) tree.file(name);
    run(tree, state.path, three);
    const std::string file = state.store_file(tree.root());
    ASSERT_EQ(unlink(tree.path("long name 0.txt").c_str()), 0);
    run(tree, state.path, {"long name a.txt"});
    EXPECT_EQ(text_of(file).find("long name 0.txt"), std::string::npos);
    EXPECT_TRUE(text_of(file).ends_with("end 2\n"));
    ASSERT_EQ(unlink(tree.path("long name b.txt").c_str()), 0);
    tree.file("long name c.txt");
    run(tree, state.path, {"long name a.txt"});
    EXPECT_EQ(text_of(file).find("long name b.txt"), std::string::npos);
    EXPECT_NE(text_of(file).find("long name c.txt"), std::string::npos);
    EXPECT_TRUE(text_of(file).ends_with("end 2\n"));
}

// What the store keeps for names a run did not find: no alias of theirs is given in
// that run, and those of files gone are not written back.
TEST(AliasStore, EntriesOfNamesNotFoundAreAvoidedAndDroppedWhenTheFilesAreGone) {
    DosTree tree;
    StateDirectory state;
    tree.file("report one.txt");
    tree.file("report new.txt");
    const std::string file = state.store_file(tree.root());
    const std::string head = "GOBY aliases 1\n" + tree.root() + "\n";
    write_text(file, head +
                         "REPORT~1.TXT report gone.txt\nREPORT~3.TXT report old.txt\n"
                         "REPORT~2.TXT report one.txt\nend 3\n");
    EXPECT_EQ(
        run(tree, state.path, {"report new.txt", "report one.txt"}),
        (Aliases{{"report new.txt", "C:\\REPORT~4.TXT"}, {"report one.txt", "C:\\REPORT~2.TXT"}}));
    EXPECT_EQ(text_of(file),
              head + "REPORT~4.TXT report new.txt\nREPORT~2.TXT report one.txt\nend 2\n");
    tree.file("report zzz.txt");
    EXPECT_EQ(
        run(tree, state.path, {"report new.txt", "report zzz.txt"}),
        (Aliases{{"report new.txt", "C:\\REPORT~4.TXT"}, {"report zzz.txt", "C:\\REPORT~1.TXT"}}));
}

// A file another session makes, and gives an alias, after this one read the directory
// and while it waits for the store's lock: its alias is avoided and written back.
TEST(AliasStore, AFileMadeMeanwhileByAnotherSessionKeepsItsAlias) {
    DosTree tree;
    StateDirectory state;
    tree.file("report one.txt");
    const std::string file = state.store_file(tree.root());
    const std::string head = "GOBY aliases 1\n" + tree.root() + "\n";
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    const std::string lock_file = std::filesystem::path(file).parent_path() / "lock";
    const int lock = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const Aliases given = run(tree, state.path, {"report one.txt"});
        _exit(given.at("report one.txt") == "C:\\REPORT~2.TXT" ? 0 : 1);
    }
    usleep(300 * 1000);  // the child has read the directory and waits for the lock
    tree.file("report two.txt");
    write_text(file, head + "REPORT~1.TXT report two.txt\nend 1\n");
    ASSERT_EQ(flock(lock, LOCK_UN), 0);
    ::close(lock);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(text_of(file),
              head + "REPORT~2.TXT report one.txt\nREPORT~1.TXT report two.txt\nend 2\n");
}

// A store of many blocks is written and read back whole, and what changes in it
// between runs is all that changes.
TEST(AliasStore, AStoreOfManyBlocksHoldsEveryAlias) {
    DosTree tree;
    StateDirectory state;
    std::vector<std::string> names;
    for (int i = 0; i < 3000; ++i) {
        names.push_back("a rather long file name number " + std::to_string(100000 + i) + ".data");
        tree.file(names.back());
    }
    const Aliases first = run(tree, state.path, names);
    const std::string file = state.store_file(tree.root());
    ASSERT_GT(text_of(file).size(), 2u * 65536);
    EXPECT_TRUE(text_of(file).ends_with("end 3000\n"));
    ASSERT_EQ(unlink(tree.path(names[1500]).c_str()), 0);
    tree.file("a rather long file name number 0.data");
    std::vector<std::string> now = names;
    now.erase(now.begin() + 1500);
    const Aliases second = run(tree, state.path, now);
    for (const auto& name : now) EXPECT_EQ(second.at(name), first.at(name)) << name;
    EXPECT_TRUE(text_of(file).ends_with("end 3000\n"));
    EXPECT_EQ(text_of(file).find(names[1500]), std::string::npos);
    EXPECT_EQ(run(tree, state.path, now), second);
}

// The store lives in XDG_STATE_HOME, else in ~/.local/state.
TEST(AliasStore, LivesInTheUsersStateDirectory) {
    DosTree tree;
    tree.file("long name.txt");
    struct Case {
        std::string xdg_state_home;  // "" unsets it
        std::string home;
        std::string store;  // below the test's directory
    };
    StateDirectory place;
    const std::vector<Case> cases = {
        {place.path + "/state", place.path + "/home", "/state/goby/aliases"},
        {"", place.path + "/home", "/home/.local/state/goby/aliases"},
        {"relative/state", place.path + "/home2", "/home2/.local/state/goby/aliases"},
    };
    for (const Case& c : cases) {
        const pid_t child = fork();
        if (child == 0) {
            if (chdir(tree.root().c_str()) != 0) _exit(10);
            setenv("PWD", tree.root().c_str(), 1);
            setenv("HOME", c.home.c_str(), 1);
            if (c.xdg_state_home.empty()) {
                unsetenv("XDG_STATE_HOME");
            } else {
                setenv("XDG_STATE_HOME", c.xdg_state_home.c_str(), 1);
            }
            unsetenv("GOBY_DRIVES");
            char name[] = "goby";
            char* argv[] = {name, nullptr};
            Dos dos = Dos::from_host(1, argv);
            _exit(dos.dos_path(tree.path("long name.txt")) == "C:\\LONGNA~1.TXT" ? 0 : 11);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.store;
        EXPECT_EQ(std::filesystem::directory_iterator(place.path + c.store) !=
                      std::filesystem::directory_iterator(),
                  true)
            << c.store;
    }
}

}  // namespace
}  // namespace goby
