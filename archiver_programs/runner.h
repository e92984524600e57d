#pragma once

#include <optional>
#include <string>
#include <vector>

#include "archiver_programs/plan.h"

// Carries a plan out on the host: tools started with posix_spawn (no shell), their
// real outcome checked, and the exit status of the program.
namespace goby::archivers {

inline constexpr int exit_done = 0;
inline constexpr int exit_partly = 1;   // some named files were not taken
inline constexpr int exit_refused = 2;  // nothing was run
inline constexpr int exit_failed = 3;   // a tool failed or did less than asked

struct Program {
    std::string name;                // "PKZIP", as messages begin
    std::vector<std::string> usage;  // printed for an empty line
};

int carry_out(const Program& program, const Plan& plan);

// The host tool of that name on PATH, never this program itself.
std::optional<std::string> find_tool(const std::string& name);

}  // namespace goby::archivers
