#pragma once

#include <string>
#include <vector>

#include "archivers/names.h"
#include "archivers/plan.h"

// LHA lines carried out with jlha (writing, unpacking) and lhasa (listing, testing);
// ZOO lines read with lsar and unar, since nothing on Linux writes ZOO archives.
namespace goby::archivers {

Plan plan_lha(const Context& context, const std::vector<std::string>& args);
Plan plan_zoo(const Context& context, const std::vector<std::string>& args);

}  // namespace goby::archivers
