#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace goby::archivers {

// Bytes handed out block by block, as they are decoded or packed; false stops the
// one handing them out.
using ContentSink = std::function<bool(std::string_view)>;

// The whole of data through one of the streaming encoders, its packed bytes in one
// string: for callers that hold the data anyway (tests, the fuzz target).
template <typename Encoder>
std::string encode_whole(std::string_view data) {
    std::string packed;
    Encoder encoder([&packed](std::string_view block) {
        packed += block;
        return true;
    });
    encoder.write(data);
    encoder.finish();
    return packed;
}

}  // namespace goby::archivers
