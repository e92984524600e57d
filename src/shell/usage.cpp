/*
 * Finds out whether the command line only asks for the help text or the version, and gives the
 * text to print. It prints nothing itself: an empty optional tells the caller to start the program
 * as usual.
 */
#include "shell/usage.h"

#include "shell/banner.h"

namespace goby {

namespace {

// The exit statuses and fallbacks promised here are carried out by other code, so a change there
// needs the same change in this text.
constexpr const char* usage_text =
    "Usage: goby [CONFIG]                 the menus, with the configuration CONFIG\n"
    "       goby '?'                      page the documentation file GOBY.DOC\n"
    "       goby CONFIG LIST [ARCHIVE]    run the archiver on the list file LIST\n"
    "       goby CONFIG '?'               list the settings of CONFIG\n"
    "       goby CONFIG -FLAGS [ARCHIVE]  the menus with flags: D, no directory\n"
    "                                     structure is scanned; X, ARCHIVE is the\n"
    "                                     archive name\n"
    "       goby --help | --version\n"
    "\n"
    "CONFIG.CFG and LIST.MRK are meant when no extension is given. A CONFIG that\n"
    "begins with a digit means no configuration file: ZIP's defaults, with GBOUT,\n"
    "TEMP, GBXL and EDIT taken from the environment. Quote the ?: a bare ? is a\n"
    "pattern to the shell.\n"
    "\n"
    "A run on a list ends with the archiver's own exit status; 127 when the\n"
    "archiver is not found, 126 when it cannot be started, 1 when the list file,\n"
    "the configuration or the archive name is not usable.\n"
    "\n"
    "See goby(1) and GOBY.DOC ('goby ?').\n";

}  // namespace

std::optional<std::string> usage_answer(const std::vector<std::string>& params) {
    // The match is exact and case counts, so the parameters must be passed as typed; an
    // upper-cased "--HELP" would not be recognised. Position does not matter: "goby WORK --help"
    // gives the usage text.
    for (const std::string& param : params) {
        if (param == "--help") return std::string(usage_text);
        if (param == "--version") return "goby " + std::string(goby_version) + "\n";
    }
    return std::nullopt;
}

}  // namespace goby
