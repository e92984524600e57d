#include "platform/dos/handed_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/dos/dos.h"
#include "platform/dos/dos_fixture.h"

namespace goby {
namespace {

using testing::DosTree;

// A program that, once it has its copy, stands for another session's F9: it writes
// LUMA.MRK anew, as a save does (a new file renamed over the old).
constexpr const char* other_session =
    "#!/bin/sh\nprintf 'C:\\\\OTHER.TXT\\r\\n' > \"${0%/*}/luma.new\"\n"
    "mv \"${0%/*}/luma.new\" \"${0%/*}/LUMA.MRK\"\n";

void write_list(DosTree& tree, Dos& dos) {
    ASSERT_EQ(dos.lock_list_file("LUMA.MRK"), HostLock::Try::held);
    tree.file("LUMA.MRK", "C:\\MINE.TXT\r\n");
    dos.list_file_written(true);
}

// Another session's run waits while this one writes and hands over the list; once the
// program has its copy the name is free, and what this session removes afterwards is
// only the file it wrote.
TEST(HandedList, TheListIsHeldUntilItsCopyIsMadeAndRemovedOnlyWhileItIsOurs) {
    DosTree tree;
    Dos other(DosSetup{{{'C', tree.root()}}, tree.root(), {}, {}, {}});
    tree.file("keep", "#!/bin/sh\nexit 0\n", 0755);
    tree.file("other", other_session, 0755);

    write_list(tree, tree.dos());
    EXPECT_EQ(other.lock_list_file("LUMA.MRK"), HostLock::Try::busy);
    ASSERT_EQ(tree.dos().exec("C:\\KEEP.EXE", "-u A.ZIP @LUMA.MRK"), dos_ok);
    EXPECT_EQ(other.lock_list_file("LUMA.MRK"), HostLock::Try::held);
    other.end_list_hand_over(false);
    tree.dos().end_list_hand_over(true);
    EXPECT_NE(access(tree.path("LUMA.MRK").c_str(), F_OK), 0);

    write_list(tree, tree.dos());
    ASSERT_EQ(tree.dos().exec("C:\\OTHER.EXE", "-u A.ZIP @LUMA.MRK"), dos_ok);
    tree.dos().end_list_hand_over(true);
    EXPECT_EQ(tree.read("LUMA.MRK"), "C:\\OTHER.TXT\r\n");
    // No lock file is left beside it.
    EXPECT_NE(access(lock_file_of(tree.path("LUMA.MRK")).c_str(), F_OK), 0);
}

// A program that reads the list itself (no host-form copy) has it for its whole run.
TEST(HandedList, WithoutACopyTheListIsHeldForTheWholeRun) {
    DosTree tree({"GOBY_NO_PATHCONV=1"});
    Dos other(DosSetup{{{'C', tree.root()}}, tree.root(), {}, {}, {}});
    tree.file("keep", "#!/bin/sh\nexit 0\n", 0755);
    write_list(tree, tree.dos());
    ASSERT_EQ(tree.dos().exec("C:\\KEEP.EXE", "-u A.ZIP @LUMA.MRK"), dos_ok);
    EXPECT_EQ(other.lock_list_file("LUMA.MRK"), HostLock::Try::busy);
    tree.dos().end_list_hand_over(true);
    EXPECT_NE(access(tree.path("LUMA.MRK").c_str(), F_OK), 0);
    EXPECT_EQ(other.lock_list_file("LUMA.MRK"), HostLock::Try::held);
}

// A signal that ends GOBY during a run removes the list it wrote, and only that.
TEST(HandedList, AFatalSignalRemovesOnlyTheListThisSessionWrote) {
    DosTree tree;
    write_list(tree, tree.dos());
    remove_handed_list_now();
    EXPECT_NE(access(tree.path("LUMA.MRK").c_str(), F_OK), 0);

    write_list(tree, tree.dos());
    tree.file("luma.new", "C:\\OTHER.TXT\r\n");
    ASSERT_EQ(rename(tree.path("luma.new").c_str(), tree.path("LUMA.MRK").c_str()), 0);
    remove_handed_list_now();
    EXPECT_EQ(tree.read("LUMA.MRK"), "C:\\OTHER.TXT\r\n");
    tree.dos().end_list_hand_over(false);
}

}  // namespace
}  // namespace goby
