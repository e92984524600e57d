#pragma once

#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/host_temporaries.h"

namespace goby {

// A Dos over a fresh temporary directory as drive C:, removed with everything in
// it at the end: for tests and for a machine that does not care about files.
class ScratchDos {
  public:
    ScratchDos();
    ~ScratchDos();
    ScratchDos(const ScratchDos&) = delete;
    ScratchDos& operator=(const ScratchDos&) = delete;

    const std::string& root() const { return root_; }
    Dos& dos() { return dos_; }

  private:
    std::string root_;
    Dos dos_;
};

// A new empty directory under $TMPDIR (or /tmp) named after prefix; empty on failure.
std::string make_temporary_directory(const std::string& prefix);

}  // namespace goby
