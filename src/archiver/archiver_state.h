#pragma once

#include "platform/text.h"

namespace goby {

// The archiver subsystem's state, owned by the session.
struct ArchiverState {
    int pause_key = 0;        // scan code of the key that ended the last press_any_key
    Text<255> unpack_output;  // where Ctrl-F2 unpacks, whole; empty for the current directory
};

}  // namespace goby
