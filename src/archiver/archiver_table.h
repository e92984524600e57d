#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace goby {

inline constexpr int archiver_count = 5;  // 1 ZIP, 2 ARC, 3 PAK, 4 ZOO, 5 LZH
inline constexpr int archiver_zip = 1;
inline constexpr int archiver_arc = 2;
inline constexpr int archiver_pak = 3;
inline constexpr int archiver_zoo = 4;
inline constexpr int archiver_lzh = 5;

inline constexpr int options_per_format = 20;

// Capacities of the table's texts.
inline constexpr std::size_t format_name_capacity = 10;
inline constexpr std::size_t archive_extension_capacity = 3;
inline constexpr std::size_t program_mask_capacity = 10;
inline constexpr std::size_t unarchiver_name_capacity = 4;
inline constexpr std::size_t option_label_capacity = 32;
inline constexpr std::size_t compression_name_capacity = 15;
inline constexpr std::size_t attribute_name_capacity = 10;
inline constexpr std::size_t move_mode_name_capacity = 10;
inline constexpr std::size_t view_label_capacity = 10;

// The row of one archive format. An archiver_index outside 1..5 reads the ZIP row,
// so a damaged index can never reach past the table.
std::string_view format_name(int archiver_index);
std::string_view archive_extension(int archiver_index);
std::string_view program_mask(int archiver_index);
std::string_view unarchiver_name(int archiver_index);
// Options 1..option_count are turned into switches one by one.
int option_count(int archiver_index);

// Options 1..20 of a format. An option without a label gives the empty text, one
// without a letter gives a blank; so does an option number outside 1..20.
std::string_view option_label(int archiver_index, int option);
char option_letter(int archiver_index, int option);

// The options that make the archiver run once per list line: six for ZOO and LZH,
// none for the other formats.
std::span<const int> per_file_options(int archiver_index);

// ZIP compression methods 0..4; 0 has no name and no letter (a blank).
std::string_view compression_name(int value);
char compression_letter(int value);

// File attributes 1..3 ("Hidden", "System", "Read-only") and their ZIP letters.
std::string_view attribute_name(int index);
char attribute_letter(int index);

// ZIP move modes 0..2: "No", "Update", "Freshen"; letters blank, u, f.
std::string_view move_mode_name(int move_mode);
char move_letter(int move_mode);

// The ten ZIP view labels, positions 1..10; the sort orders are positions 5..10.
std::string_view view_label(int position);
char view_sort_letter(int position);

}  // namespace goby
