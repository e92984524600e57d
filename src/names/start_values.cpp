#include "names/start_values.h"

#include "platform/dos/dos.h"

namespace goby {

StartValues read_start_values(const Dos& dos) {
    StartValues values;
    values.start_search_path = dos.env("path").value_or("");
    values.start_directory = dos.current_directory(0);
    return values;
}

bool drive_usable(const Dos& dos, int drive) {
    return drive == 0 || dos.free_space(drive) >= 2;
}

}  // namespace goby
