#pragma once

#include <string>

namespace goby {

// Opens a host file to read data. The open never waits (a FIFO without a writer would
// hold the program for ever), and what it opened is kept only when fstat says it is a
// regular file. The descriptor, or -1 with errno set: EINVAL for anything but a
// regular file.
int open_regular_file(const std::string& host_path);

}  // namespace goby
