#pragma once

#include <string>
#include <vector>

#include "archiver_programs/names.h"
#include "archiver_programs/plan.h"

// ARC, PKPAK and PKUNPAK lines carried out with arc (and unar for PAK's own methods).
// Both formats hold 8.3 names: each file goes under the DOS name GOBY shows for it.
namespace goby::archivers {

Plan plan_arc(const Context& context, const std::vector<std::string>& args);
Plan plan_pkpak(const Context& context, const std::vector<std::string>& args);
Plan plan_pkunpak(const Context& context, const std::vector<std::string>& args);

}  // namespace goby::archivers
