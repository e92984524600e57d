/*
 * Turns a Settings record into its 186-byte file image and back. Both directions run the same
 * walk_record over the fields, while the writer or reader passed in keeps a running position, so
 * the order of calls there is the file layout, and moving or resizing a field makes records
 * already saved unreadable. Decoding then repairs out-of-range numbers and contradictory view
 * flags before it returns the record.
 */
#include "settings/settings_codec.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "archiver/archiver_table.h"

namespace goby {

namespace {

// Indexes among the view flags.
constexpr std::size_t brief = 0;
constexpr std::size_t technical = 1;
// Zero-based, unlike the labels numbered from 1: 10 - 6 = 4 is "Date", label 5, and zip_order 7 is
// label 8.
constexpr std::size_t first_sort = view_label_count - view_sort_count;
constexpr std::size_t zip_order = first_sort + 3;
constexpr int last_compression_method = 4;
constexpr int last_move_mode = 2;

// The record's fields in file order, written down once for both directions: Record is
// a RecordWriter over a const Settings or a RecordReader over a Settings.
template <typename Record, typename SettingsRef>
void walk_record(Record& record, SettingsRef& settings) {
    // The fields must fill the array exactly: 25 flag bytes, four texts of 26, one of 31, the
    // method byte, 11 for the password, 11 view flags, the mode byte and a 2-byte word make 186.
    // Neither side checks its position, so a new field needs settings_record_size raised with it.
    record.flags(settings.option_on);
    record.flags(settings.mask_attr);
    record.flags(settings.include_attr);
    record.text(settings.editor_name);
    record.text(settings.archiver_program);
    record.text(settings.temp_path);
    record.text(settings.output_path);
    record.text(settings.archive_name);
    record.byte(settings.compression_method);
    record.text(settings.password);
    record.flag(settings.view_on);
    record.flags(settings.view_flags);
    record.byte(settings.move_mode);
    record.word(settings.archiver_index);
}

struct RecordWriter {
    SettingsBytes bytes{};
    std::size_t at = 0;

    void byte(std::uint8_t value) { bytes[at++] = value; }
    void flag(bool value) { byte(value ? 1 : 0); }
    template <std::size_t N>
    void flags(const std::array<bool, N>& values) {
        for (const bool value : values) flag(value);
    }
    template <std::size_t N>
    void text(const Text<N>& value) {
        byte(static_cast<std::uint8_t>(value.size()));
        std::copy(value.str().begin(), value.str().end(),
                  bytes.begin() + static_cast<std::ptrdiff_t>(at));
        at += N;  // the bytes past the length stay zero
    }
    void word(std::uint16_t value) {
        byte(static_cast<std::uint8_t>(value & 0xFF));
        byte(static_cast<std::uint8_t>(value >> 8));
    }
};

struct RecordReader {
    const SettingsBytes& bytes;
    std::size_t at = 0;

    void byte(std::uint8_t& value) { value = bytes[at++]; }
    void flag(bool& value) { value = bytes[at++] != 0; }
    template <std::size_t N>
    void flags(std::array<bool, N>& values) {
        for (bool& value : values) flag(value);
    }
    template <std::size_t N>
    void text(Text<N>& value) {
        const std::size_t length = std::min<std::size_t>(bytes[at++], N);
        // A length byte of 200 in a 25-character field has become 25 here; the position still
        // moves by the full 25, so the next field is found whatever the length.
        const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(at);
        value = std::string(first, first + static_cast<std::ptrdiff_t>(length));
        at += N;
    }
    void word(std::uint16_t& value) {
        value = static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
        at += 2;
    }
};

}  // namespace

SettingsBytes encode_settings(const Settings& settings) {
    RecordWriter record;
    walk_record(record, settings);
    return record.bytes;
}

Settings decode_settings(const SettingsBytes& bytes, int current_archiver_index) {
    Settings settings;
    RecordReader record{bytes};
    walk_record(record, settings);

    if (settings.compression_method > last_compression_method) settings.compression_method = 1;
    if (settings.move_mode > last_move_mode) settings.move_mode = 0;
    if (settings.archiver_index < 1 || settings.archiver_index > archiver_count) {
        settings.archiver_index = static_cast<std::uint16_t>(current_archiver_index);
    }
    // "Brief" decides: a record with both flags on, or both off, comes out with exactly one of
    // them on.
    settings.view_flags[technical] = !settings.view_flags[brief];
    const auto sorts = settings.view_flags.begin() + first_sort;
    // Only the empty case is filled in; with several sort flags on, view_sort_index reports the
    // lowest.
    if (std::none_of(sorts, settings.view_flags.end(), [](bool on) { return on; })) {
        settings.view_flags[zip_order] = true;
    }
    return settings;
}

}  // namespace goby
