#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "filelist/file_list.h"
#include "filelist/file_view.h"
#include "platform/terminal/headless_machine.h"
#include "screen/screen.h"

namespace goby {

// A file list on the headless machine's screen, C: being its scratch directory.
struct FileListFixture : testing::Test {
    FileListFixture() : screen(machine), root(machine.scratch_root()) {
        init_screen(screen);
        machine.set_text_mode();
        init_file_list(files);
    }

    // Real files of the given sizes, read from C: and shown with the bar on row 1.
    void read(const std::vector<std::pair<std::string, int>>& host_files) {
        for (const auto& [name, size] : host_files)
            std::ofstream(root + "/" + name) << std::string(static_cast<std::size_t>(size), 'x');
        ASSERT_TRUE(read_directory(files, screen, "C:\\"));
        show_first_page(screen, files);
        files.bar_row = move_bar(screen, 0, 0, 1, 26, 8, 17, colour_yellow, colour_blue);
    }

    HeadlessMachine machine;
    Screen screen;
    std::string root;
    FileListState files;
};

}  // namespace goby
