#pragma once

#include <string>
#include <string_view>

#include "archivers/plan.h"

// LZH and ZOO lines carried out by the program itself: the new archive written beside
// the old one, read back whole and only then put in its place; originals of a move
// deleted only once the archive is seen to hold their content; unpacking kept inside
// its directory.
namespace goby::archivers {

int carry_out_own(const std::string& program, const Plan& plan);

// Text from outside (names, comments) with control characters in a visible form:
// C0 and DEL as ^X, C1 (raw or as UTF-8) as \x9b.
std::string visible(std::string_view text);

// A stored name that would lead out of the directory it is unpacked into.
bool climbs_out(std::string_view name);

}  // namespace goby::archivers
