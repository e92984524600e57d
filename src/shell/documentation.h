#pragma once

#include <string>
#include <string_view>

namespace goby {

class Dos;
struct Goby;

// The first file matching GOBY*.DOC in current_path, along PATH, then in GOBY's own
// data directory; empty when there is none.
std::string find_documentation(Dos& dos, std::string_view current_path);

// The single parameter "?": pages the documentation file, 22 lines a page. True when
// the menus are to start (no file found, and Enter pressed), false when the program ends.
bool show_documentation(Goby& goby);

}  // namespace goby
