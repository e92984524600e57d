#pragma once

#include <functional>
#include <string_view>

namespace goby::archivers {

// Bytes handed out block by block, as they are decoded or packed; false stops the
// one handing them out.
using ContentSink = std::function<bool(std::string_view)>;

}  // namespace goby::archivers
