#pragma once

#include <string>
#include <string_view>

#include "archiver_commands/archiver_session.h"

namespace goby {

class Dos;

// Ctrl-F1: the archiver's own help screen (" h" for LZH, an empty line otherwise).
void archiver_help(ArchiverSession& session);
// Ctrl-F2: the current archive unpacked into unpack_output by the format's unpacker.
void unpack_archive(ArchiverSession& session);
// Ctrl-F10: the archiver's listing of the current archive; nothing without a name.
void view_archive(ArchiverSession& session);

// The unpacking program's name: "PKUN" and the extension for ZIP and PAK (PKUNZIP,
// PKUNPAK), the table's name for the others.
std::string unpacker_name(int archiver_index);
// Where Ctrl-F2 unpacks: in the environment mode GBOUT when it is set, else the
// variable a "%" unpack_output names; outside it unpack_output as stored.
std::string unpack_destination(const Dos& dos, std::string_view editor_global,
                               std::string_view unpack_output);
// The unpacker's parameter line for the archive and destination.
std::string unpack_line(int archiver_index, std::string_view archive_name,
                        std::string_view destination);

// The prompts of F10, Alt-F9 and Ctrl-F3. Each gives the new value, or the current
// one when the input ends with Esc or a cursor-pad key, or when the name typed is
// refused (a blank in it, or too long for the field that keeps it).
std::string ask_archive_name(Screen& screen, int archiver_index, std::string_view archive_name);
std::string ask_output_path(Screen& screen, std::string_view output_path);
std::string ask_unpack_output(Screen& screen, std::string_view unpack_output);

}  // namespace goby
