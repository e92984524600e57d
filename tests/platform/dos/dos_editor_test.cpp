#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/scratch_dos.h"

namespace goby {
namespace {

// The host names its editor in VISUAL or EDITOR; the DOS view gives it as EDIT.
TEST(DosEditor, EditComesFromVisualThenEditorAlongThePath) {
    ScratchDos scratch;
    const std::string root = scratch.root();
    for (const char* dir : {"/bin", "/opt"}) mkdir((root + dir).c_str(), 0755);
    for (const char* file : {"/bin/vim", "/bin/nano", "/opt/ed", "/bin/plain"}) {
        std::ofstream(root + file) << "#!/bin/sh\n";
        chmod((root + file).c_str(), std::string(file) == "/bin/plain" ? 0644 : 0755);
    }
    const std::string path = "PATH=relative:" + root + "/bin";
    struct Case {
        std::vector<std::string> environment;
        std::optional<std::string> edit;
    };
    const std::vector<Case> cases = {
        {{path, "VISUAL=vim -f", "EDITOR=nano"}, "C:\\BIN\\VIM.EXE"},
        {{path, "EDITOR=nano"}, "C:\\BIN\\NANO.EXE"},
        {{path, "VISUAL=nosuch", "EDITOR=nano"}, "C:\\BIN\\NANO.EXE"},
        {{path, "VISUAL=" + root + "/opt/ed"}, "C:\\OPT\\ED.EXE"},
        {{path, "VISUAL=plain"}, std::nullopt},    // not executable
        {{path, "VISUAL=bin/vim"}, std::nullopt},  // relative to nothing we know
        {{path, "VISUAL=vim", "EDIT=c:\\mine.exe"}, "c:\\mine.exe"},
        {{path, "VISUAL=vim", "EDIT="}, "C:\\BIN\\VIM.EXE"},
        {{path}, std::nullopt},
    };
    for (const Case& c : cases) {
        const Dos dos(DosSetup{{{'C', root}}, root, {}, c.environment});
        EXPECT_EQ(dos.env("edit"), c.edit) << c.environment.back();
    }
}

}  // namespace
}  // namespace goby
