#include "lists/exclude_list.h"

#include "lists/list_file.h"
#include "platform/dos.h"
#include "screen/screen.h"

namespace goby {

bool write_exclude_file(Screen& screen, const ExcludeList& exclude_list, std::string_view file_name) {
    Dos& dos = screen.machine.dos();
    DosFile file;
    DosResult result = dos.create(file_name, file, true);
    for (const Text<255>& mask : exclude_list) {
        if (result.ok() && !mask.empty()) result = dos.write_line(file, mask);
    }
    if (file.is_open()) {
        const DosResult closed = dos.close(file);
        if (result.ok()) result = closed;
    }
    if (!result.ok()) show_creation_error(screen, file_name);
    return result.ok();
}

}  // namespace goby
