#pragma once

#include <string_view>

#include "archiver/archiver_state.h"
#include "filelist/file_list.h"
#include "lists/lists_state.h"
#include "settings/settings_record.h"
#include "structures/structure_store.h"

namespace goby {

struct Screen;

// What the archiver commands read and write of the session; the shell hands it over.
struct ArchiverSession {
    Screen& screen;
    ArchiverState& archiver;
    int archiver_index;  // 1 ZIP .. 5 LZH
    Settings& settings;
    const SettingsState& settings_state;
    ListsState& lists;
    const FileListState& files;
    StructureState& structures;
    std::string_view current_path;
};

}  // namespace goby
