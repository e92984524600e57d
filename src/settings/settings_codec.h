#pragma once

#include <array>
#include <cstdint>

#include "settings/settings_record.h"

namespace goby {

using SettingsBytes = std::array<std::uint8_t, settings_record_size>;

// The record as the configuration file holds it: texts as a length byte and their
// whole capacity, flags as 0 or 1, the archiver index as a little-endian word.
SettingsBytes encode_settings(const Settings& settings);

// A record read back. A damaged file never reaches outside a table: a length above
// its field's capacity reads as the capacity, a flag other than 0 as on, an archiver
// index outside 1..5 as current_archiver_index, a compression method outside 0..4 as
// 1, a move mode outside 0..2 as 0, "Technical" as the negation of "Brief", and a
// record with no sort flag on as "ZIP order". A sound record reads as it was written.
Settings decode_settings(const SettingsBytes& bytes, int current_archiver_index);

}  // namespace goby
