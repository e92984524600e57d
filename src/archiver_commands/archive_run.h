#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "archiver_commands/archiver_session.h"

namespace goby {

// mark_list_name when one is set, else LUMA.MRK.
std::string list_file_name(const ListsState& lists);

// "Ready to begin ZIP File construction  <ESC>--EXITS" over the message box; the
// answering key is left in last_key. The box is the caller's to take away.
void confirm_start(Screen& screen, int archiver_index);

// F9, and F3's settings menu when it asks for a run: asks for a missing archive name,
// confirms, writes the exclude and list files and runs the archiver. Level 1 is saved
// here too, and left for the caller to restore; the result is always true.
bool archive_command(ArchiverSession& session);

// Runs archiver_program with the line on the cleared console: once, or for ZOO and LZH
// with a per-file option once per line of the list file, stopping at the first start
// error. A temporary list file is deleted; then the outcome and the wait. Gives the
// start error of the last run.
int run_archiver(ArchiverSession& session, std::string_view line);

// What the runs of one line came to.
struct RunOutcome {
    int start_error = 0;  // of the last run; 0 when it ran
    int exit_status = 0;  // of the first run that failed; 0 when every run succeeded
};

// The command-line run on the mark list file list_file (a full name), which is the
// archiver's list: the line built without questions and ended by a blank, the exclude
// file written, the runs of run_archiver on the console, then the start error's text on
// its own line. Nothing waits and no list file is written. Nothing when nothing ran,
// after a console line that says why.
std::optional<RunOutcome> run_from_command_line(ArchiverSession& session,
                                                std::string_view list_file);

}  // namespace goby
