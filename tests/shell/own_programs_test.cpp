// F9 with GOBY's own PKZIP over the host's zip, on a headless machine: the settings
// record's line, the list copy and the program, down to what the archive holds.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "archiver_programs/zip_directory.h"
#include "platform/dos/dos.h"
#include "platform/dos/scratch_dos.h"
#include "platform/terminal/headless_machine.h"
#include "shell/goby.h"
#include "shell/main_loop.h"
#include "shell/main_screen.h"
#include "support/host_files.h"
#include "support/keys.h"

namespace goby {
namespace {

using namespace test_keys;
using Names = std::vector<std::string>;

constexpr int store_pathnames = 9;
constexpr int recurse_subdirectories = 11;

struct OwnPkzip : testing::Test {
    ScratchDos scratch;
    Dos dos{DosSetup{
        {{'C', scratch.root()}, {'Y', GOBY_TEST_PROGRAMS_DIR}}, "", {}, {"PATH=/usr/bin:/bin"}}};
    HeadlessMachine machine{dos};
    Goby goby{machine};

    void SetUp() override {
        if (access("/usr/bin/zip", X_OK) != 0) GTEST_SKIP() << "zip is not installed";
        goby.settings.archiver_program = "Y:\\PKZIP.EXE";
        goby.settings.archive_name = "BACKUP.ZIP";
        init_screen(goby.screen);
        machine.set_text_mode();
        draw_main_screen(goby);
    }

    std::string host(const std::string& name) const { return scratch.root() + "/" + name; }

    void write(const std::string& name) {
        std::filesystem::create_directories(std::filesystem::path(host(name)).parent_path());
        test_files::write_host_file(host(name), name);
    }

    // F9, the start confirmed; the loop then waits for one more key and the test ends.
    void run_f9() {
        machine.push_keys({f(9), enter});
        EXPECT_THROW(main_loop(goby), KeysExhausted);
    }

    // The host names in C:'s root, sorted.
    Names listing() const {
        Names names;
        for (const auto& entry : std::filesystem::directory_iterator(scratch.root()))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    Names members(const std::string& archive) const {
        Names names;
        if (const auto directory = archivers::read_zip_file(host(archive))) {
            for (const archivers::ZipEntry& entry : directory->entries) names.push_back(entry.name);
        }
        return names;
    }
};

TEST_F(OwnPkzip, RecursionTakesTheFilesBelowAMasksDirectoryWithTheirPathsWhenStored) {
    struct Case {
        bool recurse;
        bool paths;
        Names stored;
    };
    const std::vector<Case> cases = {
        {false, true, {"photos/top.png"}},
        {true, true, {"photos/2023/feb/Deep Shot.png", "photos/2023/jan.png", "photos/top.png"}},
        {true, false, {"Deep Shot.png", "jan.png", "top.png"}},
    };
    write("photos/top.png");
    write("photos/2023/jan.png");
    write("photos/2023/feb/Deep Shot.png");
    write("other/2023/left.png");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.recurse ? "-r" : "") + (c.paths ? " -p" : ""));
        std::filesystem::remove(host("BACKUP.ZIP"));
        goby.settings.option_on.fill(false);
        goby.settings.option_on[recurse_subdirectories - 1] = c.recurse;
        goby.settings.option_on[store_pathnames - 1] = c.paths;
        goby.files.wildcards[0] = "C:\\PHOTOS\\*.*";
        run_f9();
        EXPECT_EQ(members("BACKUP.ZIP"), c.stored) << machine.screen_dump();
        EXPECT_EQ(dos.exit_status(), 0);
    }
}

// An unset variable as the output directory leaves "%NOVAR\" on the line: the program
// refuses it and makes nothing, neither a file of that name nor a directory.
TEST_F(OwnPkzip, AnOutputDirectoryThatNamesNoHostDirectoryIsRefused) {
    write("A.TXT");
    goby.settings.archive_name = "B.ZIP";
    goby.files.wildcards[0] = "C:\\A.TXT";
    const Names before = listing();
    for (const char* output : {"%NOVAR", "OUT"}) {
        SCOPED_TRACE(output);
        goby.settings.output_path = output;
        run_f9();
        EXPECT_EQ(listing(), before);
        EXPECT_EQ(dos.exit_status(), 2);
    }
}

}  // namespace
}  // namespace goby
