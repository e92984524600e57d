#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// The properties the fuzz targets hold GOBY's readers to. Each takes any bytes and
// aborts with a message when a property fails; the fuzz targets call them, and the
// regular test suite replays the corpus and every crash found through them.
namespace goby::fuzz {

using Bytes = std::span<const std::uint8_t>;

// Aborts with the message when ok is false: a fuzzer takes an abort as a finding.
void require(bool ok, std::string_view what);

void check_key_decoder(Bytes data);
void check_dos_names(Bytes data);
void check_directory_tables(Bytes data);
void check_read_line(Bytes data);
void check_parameter_line(Bytes data);
void check_settings_record(Bytes data);
void check_list_readers(Bytes data);
void check_lzh_zoo_archives(Bytes data);

struct Property {
    std::string_view name;
    void (*check)(Bytes);
};

inline constexpr Property properties[] = {
    {"key_decoder", check_key_decoder},
    {"dos_names", check_dos_names},
    {"directory_tables", check_directory_tables},
    {"read_line", check_read_line},
    {"parameter_line", check_parameter_line},
    {"settings_record", check_settings_record},
    {"list_readers", check_list_readers},
    {"lzh_zoo_archives", check_lzh_zoo_archives},
};

}  // namespace goby::fuzz
