#pragma once

#include <cstdint>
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

// At run time: the copy of the archive the tools read (Plan::arc_copy). A member the
// archive holds cut short ends the copy as cut, for the tool to find.
bool write_arc_copy(const std::string& archive, const std::vector<CopiedMember>& members,
                    const std::string& copy, std::string& failure);
// After the tools: each file they unpacked from the copy takes the name it is unpacked
// as, in the stage. A line for each that cannot.
std::vector<std::string> name_unpacked(const std::string& stage,
                                       const std::vector<CopiedMember>& members);
// A new archive ends where its end marker ends: arc leaves its abandoned attempt at
// packing a file it then stored behind the marker, where other readers stumble on it.
// end: where its headers say the marker ends (0: none).
bool cut_after_end_marker(const std::string& path, std::uint64_t end, std::string& failure);

}  // namespace goby::archivers
