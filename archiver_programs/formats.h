#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "archiver_programs/names.h"
#include "archiver_programs/plan.h"

namespace goby::archivers {

struct Format {
    std::string name;  // the program's name, as called
    Plan (*plan)(const Context&, const std::vector<std::string>&);
    std::vector<std::string> usage;
};

// The format behind a program name (upper case, without a directory); none when unknown.
const Format* format_named(std::string_view name);

}  // namespace goby::archivers
