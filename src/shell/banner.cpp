/*
 * Writes the program's name and version to the screen after a blank line.
 */
#include "shell/banner.h"

#include <string>

#include "archiver/run_program.h"

namespace goby {

void print_banner(Screen& screen) {
    write_line(screen, "");
    write_line(screen, "GOBY Ver. " + std::string(goby_version) + "--Menu Front End for PKZIP");
}

}  // namespace goby
