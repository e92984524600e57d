#pragma once

namespace goby {

struct Goby;

// What the two- and three-parameter forms came to: the work done and the program to
// end with exit_status, or the menus to start (done false).
struct CommandLineResult {
    bool done = false;
    int exit_status = 0;
};

// The exit status of a command-line run: the archiver's own; 127 for an archiver
// that is not found and 126 for any other start error, as a shell gives them.
inline constexpr int status_not_found = 127, status_cannot_start = 126, status_refused = 1;

// Two or three parameters: a configuration (or a leading digit for ZIP's defaults in
// the environment mode), then a mark list file to run the archiver on, "?" to list
// the settings, or a flag word with "-" (D: no structure scanned; X: the archive
// name is parameter 3); parameter 3 is the archive name.
CommandLineResult command_line_run(Goby& goby);

}  // namespace goby
