#include "names/environment.h"

#include <optional>

#include "names/paths.h"
#include "platform/dos/dos.h"

namespace goby {

namespace {

std::string variable_value(const Dos& dos, std::string_view name) {
    if (name.starts_with('%')) name.remove_prefix(1);
    return dos.env(upper_case(name)).value_or(std::string());
}

}  // namespace

bool is_env_reference(std::string_view text) {
    return text.starts_with('%');
}

bool env_is_set(const Dos& dos, std::string_view name) {
    return !variable_value(dos, name).empty();
}

std::string env_value(const Dos& dos, std::string_view name) {
    return upper_case(variable_value(dos, name));
}

bool in_environment_mode(std::string_view editor_global) {
    return editor_global == environment_mode_editor;
}

std::string editor_program(const Dos& dos, std::string_view editor_global) {
    if (in_environment_mode(editor_global)) {
        return env_is_set(dos, "EDIT") ? env_value(dos, "EDIT") : std::string(editor_global);
    }
    if (is_env_reference(editor_global) && env_is_set(dos, editor_global)) {
        return env_value(dos, editor_global);
    }
    return std::string(editor_global);
}

std::string resolve_setting(const Dos& dos, std::string_view editor_global,
                            std::string_view mode_variable, std::string_view setting) {
    if (in_environment_mode(editor_global) && env_is_set(dos, mode_variable)) {
        return env_value(dos, mode_variable);
    }
    if (is_env_reference(setting) && env_is_set(dos, setting)) return env_value(dos, setting);
    return std::string(setting);
}

}  // namespace goby
