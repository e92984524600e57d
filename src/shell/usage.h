#pragma once

#include <optional>
#include <string>
#include <vector>

namespace goby {

// The answer to --help or --version among the parameters, whichever comes first;
// nothing for any other command line. These two are answered before anything else:
// no configuration is sensibly named so.
std::optional<std::string> usage_answer(const std::vector<std::string>& params);

}  // namespace goby
