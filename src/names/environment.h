#pragma once

#include <string>
#include <string_view>

namespace goby {

class Dos;

// A setting that begins with "%" names an environment variable instead of a value.
bool is_env_reference(std::string_view text);
// The variable named (one leading "%" dropped) has a non-empty value.
bool env_is_set(const Dos& dos, std::string_view name);
// The variable's value upper-cased; the empty text when it is not set.
std::string env_value(const Dos& dos, std::string_view name);

// The editor setting that puts the system in environment mode.
inline constexpr std::string_view environment_mode_editor = "%ENV";
bool in_environment_mode(std::string_view editor_global);

// The program an editor setting names, for any setting but the command processor's:
// in environment mode the program EDIT holds, for another "%" setting the program its
// variable holds (each only when that is set), otherwise the setting itself. "%ENV"
// never reads a variable named ENV, which on the host names the shell's start-up file.
std::string editor_program(const Dos& dos, std::string_view editor_global);

// What a setting with indirection stands for: in environment mode the value of its
// own variable when that is set, otherwise the variable a "%" setting names when
// that is set, otherwise the setting unchanged.
std::string resolve_setting(const Dos& dos, std::string_view editor_global,
                            std::string_view mode_variable, std::string_view setting);

}  // namespace goby
