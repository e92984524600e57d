#pragma once

#include <string>
#include <vector>

#include "archiver_programs/names.h"
#include "archiver_programs/plan.h"

// PKZIP lines carried out with Info-ZIP zip; PKUNZIP lines by the program itself.
namespace goby::archivers {

Plan plan_pkzip(const Context& context, const std::vector<std::string>& args);
Plan plan_pkunzip(const Context& context, const std::vector<std::string>& args);

}  // namespace goby::archivers
