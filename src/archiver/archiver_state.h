#pragma once

namespace goby {

// The archiver subsystem's state, owned by the session.
struct ArchiverState {
    int pause_key = 0;  // scan code of the key that ended the last press_any_key
};

}  // namespace goby
