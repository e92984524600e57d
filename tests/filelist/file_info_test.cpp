/*
 * Checks how a packed file time is written out and what the file information box shows, waits for
 * and leaves behind. The box tests list real files through the fixture, call show_file_info
 * directly and read the headless screen. With no key queued, the wait for a key throws
 * KeysExhausted and leaves the box standing to be read; with a key queued, the call returns and
 * the old screen must be back.
 */
#include "filelist/file_info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "filelist/file_list.h"
#include "filelist/file_list_fixture.h"
#include "filelist/file_view.h"
#include "platform/terminal/headless_machine.h"
#include "screen/screen.h"
#include "support/keys.h"

namespace goby {
namespace {

// The DOS date goes in the high 16 bits and the time in the low 16. For 7/4/1990 9:5:8 the date is
// 10 << 9 | 7 << 5 | 4 = 5348 and the time 9 << 11 | 5 << 5 | 4 = 18596. Seconds are halved, so an
// odd second loses one.
std::uint32_t packed(int year, int month, int day, int hours, int minutes, int seconds) {
    const auto date = static_cast<std::uint32_t>((year - 1980) << 9 | month << 5 | day);
    const auto time = static_cast<std::uint32_t>(hours << 11 | minutes << 5 | seconds / 2);
    return date << 16 | time;
}

constexpr std::uint8_t colour_green_frame = 2;
constexpr int key_down_code = 80;

TEST(FileInfo, FormatFileTime) {
    struct Case {
        std::uint32_t packed;
        const char* text;
    };
    // Numbers carry no leading zeroes. 2107 is 1980 + 127, the last year the seven year bits can
    // hold.
    const Case cases[] = {
        {packed(1990, 7, 4, 9, 5, 8), "7/4/1990   9:5:8"},
        {packed(2026, 12, 24, 0, 0, 0), "12/24/2026   0:0:0"},
        {packed(2107, 12, 31, 23, 59, 58), "12/31/2107   23:59:58"},
        {packed(1980, 1, 1, 0, 0, 0), "1/1/1980   0:0:0"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_file_time(c.packed), c.text);
}

struct InfoTest : FileListFixture {
    // The box as it stood while the key was awaited.
    std::string row(int r, int column = 1, std::size_t n = 80) const {
        return machine.row_text(r).substr(static_cast<std::size_t>(column - 1), n);
    }
};

TEST_F(InfoTest, BoxShowsTheFileAndTheTotalsOfEveryMark) {
    read({{"empty.txt", 0}, {"other.dat", 7}});
    // The mark lies in another directory and the byte total is set by hand, so the expected 1234
    // bytes and 1 file can't come from the listed files, which hold 7 bytes.
    add_mark(files.marks, "FAR.TXT", "D:\\ELSEWHERE\\");
    files.marked_bytes = 1234;
    EXPECT_THROW(show_file_info(screen, files, "ZIP"), KeysExhausted);  // the box waits
    EXPECT_NE(row(11).find("Info on C:\\EMPTY.TXT"), std::string::npos);
    EXPECT_EQ(row(13, 12, 16), "Name: EMPTY.TXT ");
    EXPECT_EQ(row(14, 12, 14), "Size: 0 bytes ");
    EXPECT_EQ(row(15, 12, 6), "Date: ");
    EXPECT_NE(row(17).find("Memory available:"), std::string::npos);
    EXPECT_NE(row(18).find("Total bytes to ZIP = 1234 bytes"), std::string::npos);
    EXPECT_NE(row(19).find("Total files to ZIP = 1"), std::string::npos);
    EXPECT_EQ(machine.attr_at(10, 10), colour_green_frame);
}

TEST_F(InfoTest, NothingMarkedShowsZeroesAndAKeyRestoresTheScreen) {
    read({{"a.txt", 3}});
    const VideoMemory before = machine.video();
    machine.push_key(test_keys::ch('x'));
    show_file_info(screen, files, "LZH");
    EXPECT_EQ(machine.video(), before);
    EXPECT_EQ(screen.last_key, 0);
    // The first call used up the only key and closed the box; this one finds none, so the zero
    // totals can be read.
    EXPECT_THROW(show_file_info(screen, files, "LZH"), KeysExhausted);
    EXPECT_NE(row(18).find("Total bytes to LZH = 0 bytes"), std::string::npos);
    EXPECT_NE(row(19).find("Total files to LZH = 0"), std::string::npos);
}

TEST_F(InfoTest, AFileGoneSinceTheReadIsToldAndTheScreenComesBack) {
    read({{"gone.txt", 3}});
    const VideoMemory before = machine.video();
    // Removed after the listing was read, so the list still names it. No key is queued, so the
    // call must return without waiting for one.
    std::filesystem::remove(root + "/gone.txt");
    show_file_info(screen, files, "ZIP");
    EXPECT_EQ(machine.video(), before);
    EXPECT_EQ(machine.tones(), (std::vector<Tone>{{1000, 25, 1000}}));
    ASSERT_FALSE(machine.held_screens().empty());
    EXPECT_EQ(row_text_of(machine.held_screens().back(), 6).find("Error in file info...."), 1u);
}

TEST_F(InfoTest, ALongDirectoryStaysInsideTheFrameWithItsEndInView) {
    const std::string deep = "/DIRECTRY/SUBDIREC/LEVELTHR/LEVELFOU/LEVELFIV/LEVELSIX";
    std::filesystem::create_directories(root + deep);
    std::ofstream(root + deep + "/FILE.TXT") << "abc";
    const std::string directory =
        "C:\\DIRECTRY\\SUBDIREC\\LEVELTHR\\LEVELFOU\\LEVELFIV\\LEVELSIX\\";
    ASSERT_TRUE(read_directory(files, screen, directory));
    show_first_page(screen, files);
    files.bar_row = move_bar(screen, 0, 0, 1, 26, 8, 17, colour_yellow, colour_blue);
    EXPECT_THROW(show_file_info(screen, files, "ZIP"), KeysExhausted);
    EXPECT_EQ(machine.char_at(10, 11), 0xBA);
    EXPECT_EQ(machine.char_at(70, 11), 0xBA);
    // The inside of the frame is columns 11 to 69, 59 cells: 8 for the label, 3 for the dots and
    // the last 48 characters of the 65-character path.
    EXPECT_EQ(row(11, 11, 59), "Info on ...REC\\LEVELTHR\\LEVELFOU\\LEVELFIV\\LEVELSIX\\FILE.TXT");
    EXPECT_EQ(row(13, 12, 15), "Name: FILE.TXT ");
}

TEST_F(InfoTest, AnEmptyRowGivesTheShortTone) {
    read({{"a.txt", 3}});
    // With one file listed, Down puts the bar on an empty row. The call then draws nothing and
    // asks for no key.
    files.bar_row =
        move_bar(screen, key_down_code, files.bar_row, 1, 26, 8, 17, colour_yellow, colour_blue);
    const VideoMemory before = machine.video();
    show_file_info(screen, files, "ZIP");
    EXPECT_EQ(machine.video(), before);
    EXPECT_EQ(machine.tones(), (std::vector<Tone>{{300, 50, 0}}));
}

}  // namespace
}  // namespace goby
