#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/headless_machine.h"
#include "platform/scratch_dos.h"
#include "shell/goby.h"
#include "shell/start_up.h"
#include "support/keys.h"

namespace goby {
namespace {

using namespace test_keys;

using HostFiles = std::vector<std::pair<std::string, std::string>>;

// A session over a temporary C: holding host files (name and contents).
struct Session {
    explicit Session(const HostFiles& host_files,
                     std::vector<std::string> environment = {})
        : dos(DosSetup{{{'C', scratch.root()}}, "", {}, std::move(environment)}) {
        for (const auto& [name, bytes] : host_files) {
            std::filesystem::create_directories(
                std::filesystem::path(scratch.root() + "/" + name).parent_path());
            std::ofstream(scratch.root() + "/" + name, std::ios::binary) << bytes;
        }
    }

    void run(std::initializer_list<KeyPress> keys) {
        machine.push_keys(keys);
        EXPECT_THROW(start_up(goby), KeysExhausted);
    }

    ScratchDos scratch;
    Dos dos;
    HeadlessMachine machine{dos};
    Goby goby{machine};
};

TEST(StartUpExcludeList, GbxlNamesTheFileElseGobyExl) {
    Session with_gbxl(HostFiles{{"LISTS/MINE.EXL", "*.old\r\n"}, {"GOBY.EXL", "*.x\r\n"}},
                               {"GBXL=c:\\lists\\mine"});
    with_gbxl.run({});
    EXPECT_EQ(with_gbxl.goby.lists.exclude_file_name, "C:\\LISTS\\MINE.EXL");
    EXPECT_EQ(with_gbxl.goby.lists.exclude_list[0], "*.OLD");
    EXPECT_EQ(with_gbxl.goby.lists.exclude_list[1], "");

    Session plain(HostFiles{{"GOBY.EXL", "*.x\r\n\r\n*.y\r\n"}});
    plain.run({});
    EXPECT_EQ(plain.goby.lists.exclude_file_name, "GOBY.EXL");
    EXPECT_EQ(plain.goby.lists.exclude_list[0], "*.X");
    EXPECT_EQ(plain.goby.lists.exclude_list[1], "*.Y");

    Session none(HostFiles{});
    none.run({});
    EXPECT_EQ(none.goby.lists.exclude_file_name, "GOBY.EXL");
    EXPECT_EQ(none.goby.lists.exclude_list, ExcludeList{});
}

}  // namespace
}  // namespace goby
