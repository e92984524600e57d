// GOBY's archiver programs: one program under seven names (PKZIP, PKUNZIP, ARC, PKPAK,
// PKUNPAK, ZOO, LHA), each carrying out its format's parameter lines with the host's
// archivers.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archiver_programs/formats.h"
#include "archiver_programs/host_files.h"
#include "archiver_programs/runner.h"

namespace {

std::string working_directory() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) == nullptr ? "/" : buffer;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace goby::archivers;
    const std::string called = goby::archivers::upper(base_name(argc > 0 ? argv[0] : ""));
    const Format* format = format_named(called);
    if (format == nullptr) {
        std::fprintf(stderr,
                     "%s: call this program as one of PKZIP, PKUNZIP, ARC, PKPAK, "
                     "PKUNPAK, ZOO or LHA\n",
                     called.c_str());
        return exit_refused;
    }
    const HostFiles files;
    const std::string cwd = working_directory();
    const char* drives = std::getenv("GOBY_DRIVES");
    const Context context{files, cwd, isatty(0) == 1,
                          parse_drives(drives == nullptr ? "" : drives, cwd)};
    const std::vector<std::string> args(argv + 1, argv + argc);
    const Plan plan = format->plan(context, args);
    return carry_out(Program{format->name, format->usage}, plan);
}
