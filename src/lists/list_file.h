#pragma once

#include <string>
#include <string_view>

#include "filelist/file_list.h"
#include "lists/lists_state.h"
#include "platform/dos/dos.h"

namespace goby {

struct Screen;

inline constexpr std::string_view temporary_list_name = "LUMA.MRK";

// Writes the marks, then the wildcards, one CR LF line each, to mark_list_name or
// LUMA.MRK, replacing the old file only once the whole list is on disk. Gives the
// archiver argument " @" and the name, or the empty text (after the message) when
// the file could not be created or written.
std::string write_list_file(Screen& screen, const FileListState& files, ListsState& lists);

// Every session in a directory writes the same list name (LUMA.MRK, the list F9
// rewrites): a list is written and handed to its run while this session holds its
// lock. Waits while another session's run holds it, saying so in the message box; Esc
// gives up. False, after a message, when nothing is to run.
bool lock_list_file(Screen& screen, std::string_view name);

// Lets the list of a run go on every way out of it: a temporary list is removed when
// it is still the file this session wrote.
class ListHandOver {
  public:
    ListHandOver(Dos& dos, const ListsState& lists) : dos_(dos), lists_(lists) {}
    ~ListHandOver() { dos_.end_list_hand_over(lists_.list_file_is_temporary); }
    ListHandOver(const ListHandOver&) = delete;
    ListHandOver& operator=(const ListHandOver&) = delete;

  private:
    Dos& dos_;
    const ListsState& lists_;
};

// "Error in creation of: " and the name in the message box, held by the tone.
void show_creation_error(Screen& screen, std::string_view name);

}  // namespace goby
