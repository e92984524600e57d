/*
 * Pins the byte layout of a settings record and the way damaged bytes are read. A hand-written
 * byte string stands beside a filled record: encoding must give exactly those bytes, and decoding
 * followed by encoding must give them again. The damage test patches a few bytes of that string,
 * decodes and encodes it, so its table can speak of bytes and offsets instead of fields.
 */
#include "settings/settings_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace goby {
namespace {

std::string as_string(const SettingsBytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// ASSERT cannot be used in a function that returns a value, so a wrong length is reported and the
// copy goes on; the min keeps it within both ends and the rest stays zero.
SettingsBytes as_bytes(const std::string& text) {
    SettingsBytes bytes{};
    EXPECT_EQ(text.size(), bytes.size());
    std::copy_n(text.begin(), std::min(text.size(), bytes.size()), bytes.begin());
    return bytes;
}

std::string zeros(std::size_t n) {
    return std::string(n, '\0');
}

// A record with a value in every field.
Settings full_record() {
    Settings s;
    s.option_on[0] = s.option_on[12] = s.option_on[19] = true;  // options 1, 13, 20
    s.mask_attr = {true, false, true};
    s.include_attr = {false, true};
    s.editor_name = "Z:\\VI.EXE";
    s.archiver_program = "Y:\\PKZIP.EXE";
    s.temp_path = "C:\\TMP\\";
    s.output_path = "D:\\OUT\\";
    s.archive_name = "BACKUP.ZIP";
    s.compression_method = 3;
    s.password = "SECRET";
    s.view_on = true;
    s.view_flags = {false, true, true, true, false, false, false, false, false, true};
    s.move_mode = 2;
    s.archiver_index = 5;
    return s;
}

// The same record as the configuration file holds it, field by field.
// clang-format off
const std::string full_record_bytes =
    std::string("\1\0\0\0\0\0\0\0\0\0\0\0\1\0\0\0\0\0\0\1", 20)  // options 1..20
    + std::string("\1\0\1", 3)                                   // mask attributes
    + std::string("\0\1", 2)                                     // include attributes
    + "\x09" "Z:\\VI.EXE" + zeros(16)                            // editor_name
    + "\x0C" "Y:\\PKZIP.EXE" + zeros(13)                         // archiver_program
    + "\x07" "C:\\TMP\\" + zeros(18)                             // temp_path
    + "\x07" "D:\\OUT\\" + zeros(18)                             // output_path
    + "\x0A" "BACKUP.ZIP" + zeros(20)                            // archive_name
    + "\x03"                                                     // compression_method
    + "\x06" "SECRET" + zeros(4)                                 // password
    + "\x01"                                                     // view_on
    + std::string("\0\1\1\1\0\0\0\0\0\1", 10)                    // Brief .. Size
    + "\x02"                                                     // move_mode
    + std::string("\x05\0", 2);                                  // archiver_index
// clang-format on

TEST(SettingsCodec, EveryFieldAtItsOffsetAndBackAgain) {
    // The 25 flags come first; four 26-byte texts bring the offset to 129, the archive name to
    // 160, the method to 161, the password to 172, and view_on, ten view flags, move_mode and the
    // two index bytes end at 186. A text takes one length byte plus its full capacity, so offsets
    // do not move with the contents.
    ASSERT_EQ(full_record_bytes.size(), 186u);
    const SettingsBytes bytes = encode_settings(full_record());
    EXPECT_EQ(as_string(bytes), full_record_bytes);

    const Settings back = decode_settings(bytes, 1);
    EXPECT_EQ(as_string(encode_settings(back)), full_record_bytes);
    EXPECT_EQ(back.editor_name, "Z:\\VI.EXE");
    EXPECT_EQ(back.archive_name, "BACKUP.ZIP");
    EXPECT_EQ(back.password, "SECRET");
    EXPECT_TRUE(back.option(13));
    EXPECT_FALSE(back.option(12));
    EXPECT_EQ(back.compression_method, 3);
    EXPECT_EQ(back.move_mode, 2);
    EXPECT_EQ(back.archiver_index, 5);
    EXPECT_EQ(view_sort_index(back), 10);
}

TEST(SettingsCodec, FullTextsAndTheDefaultRecord) {
    Settings s;
    // Exactly the capacity: the length stands at 129 and the characters fill 130 to 159, with no
    // terminator.
    s.archive_name = std::string(30, 'A');
    s.archiver_index = 0x0201;  // the word is little-endian
    const SettingsBytes bytes = encode_settings(s);
    EXPECT_EQ(bytes[129], 30);
    EXPECT_EQ(as_string(bytes).substr(130, 30), std::string(30, 'A'));
    EXPECT_EQ(bytes[160], 1);  // compression_method follows at once
    EXPECT_EQ(bytes[184], 0x01);
    EXPECT_EQ(bytes[185], 0x02);
    // Offset 172 is view_on, off by default; the ten view flags follow, with 1, 3 and 8 on.
    EXPECT_EQ(as_string(bytes).substr(172, 11), std::string("\0\1\0\1\0\0\0\0\1\0\0", 11));
}

// A damaged file: bytes put into a sound record, and what the record reads as when it
// is written out again.
TEST(SettingsCodec, DamagedRecordsReadWithinTheirTables) {
    struct Case {
        const char* what;
        std::size_t offset;
        std::vector<std::uint8_t> written;
        std::vector<std::uint8_t> read_back;
    };
    // Index 257 is two bytes of 1: its low byte alone would pass for 1, so the whole word must be
    // checked. Methods 0 to 4 are kept and others become 1; move modes 0 to 2 are kept and others
    // become 0. The sort cases rewrite all six flags from 177 because the sound record has the one
    // at 182 on; with none on, flag 8 is chosen, at offset 180.
    const std::vector<Case> cases = {
        {"length above the capacity", 25, {200}, {25}},
        {"length at the capacity", 129, {30}, {30}},
        {"a flag of 7", 1, {7}, {1}},
        {"a view flag of 255", 172, {255}, {1}},
        {"archiver index 0", 184, {0, 0}, {4, 0}},
        {"archiver index 6", 184, {6, 0}, {4, 0}},
        {"archiver index 257", 184, {1, 1}, {4, 0}},
        {"archiver index 3", 184, {3, 0}, {3, 0}},
        {"compression method 4", 160, {4}, {4}},
        {"compression method 5", 160, {5}, {1}},
        {"compression method 0", 160, {0}, {0}},
        {"compression method 255", 160, {255}, {1}},
        {"move mode 3", 183, {3}, {0}},
        {"move mode 2", 183, {2}, {2}},
        {"Brief and Technical both on", 173, {1, 1}, {1, 0}},
        {"Brief and Technical both off", 173, {0, 0}, {0, 1}},
        {"no sort flag on", 177, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 0, 0}},
        {"only Date on", 177, {1, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SettingsBytes bytes = as_bytes(full_record_bytes);
        std::copy(c.written.begin(), c.written.end(), bytes.begin() + static_cast<long>(c.offset));
        // The fallback 4 differs from the record's own index 5 and from the indexes tried, so a 4
        // read back there must be the fallback.
        const Settings read = decode_settings(bytes, 4);
        const SettingsBytes again = encode_settings(read);
        const std::vector<std::uint8_t> got(
            again.begin() + static_cast<long>(c.offset),
            again.begin() + static_cast<long>(c.offset + c.read_back.size()));
        EXPECT_EQ(got, c.read_back) << c.what;
        const int sort = view_sort_index(read);
        EXPECT_TRUE(sort >= 5 && sort <= 10) << c.what;
    }
    // The length is cut to 25, the whole field, so the 9 characters come back with the 16 zero
    // bytes behind them: decoding goes by the length and does not stop at a zero.
    SettingsBytes long_editor = as_bytes(full_record_bytes);
    long_editor[25] = 200;
    EXPECT_EQ(decode_settings(long_editor, 1).editor_name, std::string("Z:\\VI.EXE") + zeros(16));
}

}  // namespace
}  // namespace goby
