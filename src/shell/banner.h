/*
 * Holds the version text and declares the banner that shows it.
 */
#pragma once

#include <string_view>

namespace goby {

struct Screen;

inline constexpr std::string_view goby_version = "2.02";

void print_banner(Screen& screen);

}  // namespace goby
