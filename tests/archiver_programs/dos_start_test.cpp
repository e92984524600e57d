// GOBY's DOS view starting its own archiver programs from drive Y: with the lines
// and list files GOBY writes, down to the real zip.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "archiver_programs/zip_directory.h"
#include "platform/dos/dos.h"
#include "platform/dos/scratch_dos.h"

namespace goby::archivers {
namespace {

class DosStart : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = make_temporary_directory("goby-start");
        ASSERT_FALSE(root_.empty());
        if (access("/usr/bin/zip", X_OK) != 0) GTEST_SKIP() << "zip is not installed";
    }
    void TearDown() override { remove_host_tree(root_); }

    void file(const std::string& relative, const std::string& content) {
        std::ofstream(root_ + "/" + relative, std::ios::binary) << content;
    }
    Dos dos() {
        return Dos(DosSetup{{{'C', root_}, {'Y', GOBY_TEST_PROGRAMS_DIR}, {'Z', "/"}},
                            root_,
                            {},
                            {"PATH=/usr/bin:/bin"}});
    }
    std::vector<std::string> members(const std::string& archive) {
        std::vector<std::string> names;
        if (const auto directory = read_zip_file(root_ + "/" + archive)) {
            for (const ZipEntry& entry : directory->entries) names.push_back(entry.name);
        }
        return names;
    }
    std::string root_;
};

TEST_F(DosStart, F9sDefaultLineArchivesTheMarkedFilesUnderTheirHostNames) {
    mkdir((root_ + "/Work Files").c_str(), 0755);
    file("Work Files/Quarterly Report.Txt", "q");
    file("Work Files/MAIN.BAS", "m");
    file("Work Files/util.bas", "u");
    file("Work Files/skip.bak", "s");
    file("LUMA.MRK", "C:\\WORKFI~1\\QUARTE~1.TXT\r\nC:\\WORKFI~1\\*.BAS\r\n");
    file("GOBY.EXL", "*.BAK\r\n");
    Dos goby = dos();
    SearchRec rec;
    ASSERT_EQ(goby.find_first("Y:\\PKZIP.EXE", attr_archive, rec), dos_ok);
    ASSERT_EQ(goby.exec("Y:\\PKZIP.EXE", "-u  -x@GOBY.EXL BACKUP.ZIP  @LUMA.MRK"), dos_ok);
    EXPECT_EQ(members("BACKUP.ZIP"),
              (std::vector<std::string>{"Quarterly Report.Txt", "MAIN.BAS", "util.bas"}));
    EXPECT_EQ(goby.env("PATH").value_or("").substr(0, 4), "Y:\\;");
}

}  // namespace
}  // namespace goby::archivers
