#pragma once

#include <string>

#include "archiver_programs/plan.h"

// PKUNZIP's test, screen and unpack, carried out by the program itself over libarchive:
// each member read once, in blocks; an encrypted one opened with a password asked on the
// terminal, and named as needing one where there is none; an unpacked member placed
// under its name only when whole and checked, inside the directory.
namespace goby::archivers {

int carry_out_zip_reading(const std::string& program, const Plan& plan);

}  // namespace goby::archivers
