#pragma once

#include <array>

#include "platform/text.h"

namespace goby {

inline constexpr int exclude_capacity = 20;
// Masks the archiver is told to leave out, numbered 1..20; an empty entry is free
// and the used ones need not be contiguous.
using ExcludeList = std::array<Text<list_line_capacity>, exclude_capacity>;

// The lists subsystem's state, owned by the session. Names are held whole.
struct ListsState {
    Text<255> mark_list_name;  // the list file last saved or loaded; empty for none
    bool list_file_is_temporary = false;  // the last list file written was LUMA.MRK
    ExcludeList exclude_list{};
    Text<255> exclude_file_name;  // a file name, a "%" reference, or empty
};

}  // namespace goby
