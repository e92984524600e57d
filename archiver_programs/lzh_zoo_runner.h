#pragma once

#include <string>

#include "archiver_programs/plan.h"

// LZH and ZOO lines carried out by the program itself: the new archive written beside
// the old one, read back whole and only then put in its place; originals of a move
// deleted only once the archive is seen to hold their content; unpacking kept inside
// its directory.
namespace goby::archivers {

int carry_out_own(const std::string& program, const Plan& plan);

}  // namespace goby::archivers
