#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace goby {

class Dos;
struct Screen;

// Ordinary files only: read-only and archive files, no hidden or system files, no
// directories.
inline constexpr std::uint8_t search_attribute = 32;

// Where the searches look besides the given directory and PATH: the active directory
// structure, which lies above this library and so comes in as a function giving the
// full name of the first match, or the empty text (also when no structure is in use).
using StructureSearch = std::function<std::string(std::string_view name, std::uint8_t attr)>;

struct SearchPlaces {
    Dos& dos;
    std::string current_path;
    StructureSearch structure_search;
};

// Every result below is a directory followed by the name as the directory search
// reports it; the empty text when nothing was found.

// A name with a path is looked for there only; a bare one in directory (the current
// directory when empty), then along PATH as it is now, an empty entry being the root.
std::string search_file(Dos& dos, std::string_view name, std::string_view directory,
                        std::uint8_t attr);
// The walk of search_file along a search list: each entry in turn, an empty one
// standing for the root of the current drive.
std::string search_along(Dos& dos, std::string_view search_list, std::string_view name,
                         std::uint8_t attr);
// The name with its path, and nowhere else.
std::string check_file(Dos& dos, std::string_view name);
// default_extension (with its dot) is added to a name without any "."; the name is
// upper-cased; a bare name not found by search_file is looked for in the structure.
std::string find_file(const SearchPlaces& places, std::string_view name,
                      std::string_view default_extension, std::string_view directory);
// An empty name stands for program_mask (the archiver's program mask, or empty). A
// name without "." is tried as ".COM" everywhere before ".EXE" anywhere.
std::string find_program(const SearchPlaces& places, std::string_view name,
                         std::string_view program_mask);
// GOBY's own archiver programs stand on drive Y:. The archiver and unpacking programs
// are looked for there before anywhere else, so that a host program of the same name
// (which reads these lines differently) is never taken for them.
inline constexpr int own_programs_drive = 25;  // Y:
// The full name of the first file matching name on Y:\; empty when Y: is not mapped or
// holds none.
std::string find_own_program(Dos& dos, std::string_view name);

// The editor's full name; an empty name, SHELL and "%" names stay as they are. A
// program not found is reported in the message box and given back upper-cased.
std::string find_editor(Screen& screen, const SearchPlaces& places, std::string_view name);

}  // namespace goby
