#pragma once

#include <string_view>

#include "lists/lists_state.h"
#include "names/search.h"
#include "settings/settings_record.h"
#include "structures/structure_store.h"

namespace goby {

struct Screen;

inline constexpr std::string_view default_configuration_name = "GOBY.CFG";

// What loading and saving a configuration reach besides the record: the screen for
// its messages, the state beside the record, the exclude list that a load reloads,
// the structure a bare name is searched for in, and the two directories of the
// searches.
struct ConfigurationContext {
    Screen& screen;
    Settings& settings;
    SettingsState& settings_state;
    ListsState& lists;
    StructureState& structures;
    std::string_view start_directory;  // where a bare name is looked for first
    std::string_view current_path;     // for the exclude list's reload
};

// Every field but archiver_index to its default for the archiver given, the archiver
// program found by its program mask (or C:\UTILS\ and the mask when none is found or
// its full name does not fit the field).
void reset_settings(Settings& settings, int archiver_index, const SearchPlaces& places);

// A change of archiver: reset_settings for the new one, which the record then names;
// the user's editor, temporary and output paths are kept.
void reset_for_archiver(Settings& settings, int archiver_index, const SearchPlaces& places);

// Finds and reads a configuration into the record, then loads the exclude list again
// as at start; verbose writes console lines. The global archiver index is not
// changed: the caller copies the record's after a load.
// current_archiver_index stands in for a damaged index in the file.
bool load_configuration(ConfigurationContext& context, std::string_view name, bool verbose,
                        int current_archiver_index);

// Asks for a file name in the message box and writes the record, stamped with the
// current archiver and with an empty password. False when nothing was written (Esc, a
// refused name, or a file that could not be created or written, which is told).
bool save_configuration(ConfigurationContext& context, int archiver_index);

}  // namespace goby
