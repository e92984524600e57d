// Writes a configuration file for the command-line tests:
//   write_configuration FILE ARCHIVER_INDEX PROGRAM ARCHIVE [OPTION_NUMBER...]
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "settings/settings_codec.h"

// Fills a Settings record from the arguments and writes its encoded bytes to FILE. argc includes
// the program name, so four arguments make 5. Returns 2 for too few arguments and 1 if the stream
// has failed.
int main(int argc, char** argv) {
    if (argc < 5) {
        std::fputs("usage: write_configuration FILE ARCHIVER_INDEX PROGRAM ARCHIVE [OPTION...]\n",
                   stderr);
        return 2;
    }
    goby::Settings settings;
    settings.archiver_index = static_cast<std::uint16_t>(std::atoi(argv[2]));
    settings.archiver_program = argv[3];
    settings.archive_name = argv[4];
    for (int i = 5; i < argc; ++i) {
        // Options are numbered from 1 and stored from 0, so 9 sets index 8. Numbers outside the
        // slots are skipped silently, as is text without a leading number, which atoi turns into
        // 0.
        const int option = std::atoi(argv[i]);
        if (option >= 1 && option <= goby::option_slots)
            settings.option_on[static_cast<std::size_t>(option - 1)] = true;
    }
    const goby::SettingsBytes bytes = goby::encode_settings(settings);
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return out ? 0 : 1;
}
