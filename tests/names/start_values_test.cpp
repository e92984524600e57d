/*
 * Checks what is read from a Dos at start, the search path and the current directory as DOS names,
 * and which drive numbers count as usable. The fixture lays C: over a scratch directory and D:
 * over one that is never made.
 */
#include "names/start_values.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dos/dos.h"
#include "platform/dos/scratch_dos.h"

namespace goby {
namespace {

struct StartValuesTest : testing::Test {
    ScratchDos scratch;
    // Copied from scratch, which must therefore be declared first.
    std::string root = scratch.root();

    Dos make(std::vector<std::string> environment, std::string start = "") {
        return Dos(DosSetup{{{'C', root}, {'D', root + "/missing"}}, start, {}, environment});
    }
};

TEST_F(StartValuesTest, PathIsFoundWhateverItsCase) {
    std::filesystem::create_directories(root + "/bin");
    std::filesystem::create_directories(root + "/work");
    // Both host paths lie below the root of C:, so they come back as DOS names in upper case. The
    // directories are made before the Dos that refers to them.
    const StartValues values = read_start_values(make({"Path=" + root + "/bin"}, root + "/work"));
    EXPECT_EQ(values.start_search_path, "C:\\BIN");
    EXPECT_EQ(values.start_directory, "C:\\WORK");
}

TEST_F(StartValuesTest, NoPathGivesEmptyAndTheRootHasItsBackslash) {
    const StartValues values = read_start_values(make({"HOME=/x"}));
    EXPECT_EQ(values.start_search_path, "");
    EXPECT_EQ(values.start_directory, "C:\\");
}

TEST_F(StartValuesTest, DriveUsable) {
    const Dos dos = make({});
    // Drives count from 1 for A:, so 0 is no letter; in DOS it stands for the current drive.
    EXPECT_TRUE(drive_usable(dos, 0));
    EXPECT_TRUE(drive_usable(dos, 3));    // C: over a real directory
    EXPECT_FALSE(drive_usable(dos, 2));   // B: is not mapped
    EXPECT_FALSE(drive_usable(dos, 4));   // D: over a directory that does not exist
    EXPECT_FALSE(drive_usable(dos, 27));  // past Z:
}

}  // namespace
}  // namespace goby
