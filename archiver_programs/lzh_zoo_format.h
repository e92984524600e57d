#pragma once

#include <string>
#include <vector>

#include "archiver_programs/names.h"
#include "archiver_programs/plan.h"

// LHA and ZOO lines as what they ask of the archive, which the programs read and write
// themselves (nothing on Linux writes ZOO, and the one LZH writer checks nothing).
namespace goby::archivers {

Plan plan_lha(const Context& context, const std::vector<std::string>& args);
Plan plan_zoo(const Context& context, const std::vector<std::string>& args);

}  // namespace goby::archivers
