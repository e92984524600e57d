/*
 * Finds the view sort in force and words a flag for display; the search runs upward, so the lowest
 * sort flag wins.
 */
#include "settings/settings_record.h"

namespace goby {

int view_sort_index(const Settings& settings) {
    constexpr int first_sort = view_label_count - view_sort_count + 1;  // "Date", 5
    constexpr int zip_order = 8;
    for (int position = first_sort; position <= view_label_count; ++position) {
        if (settings.view_flag(position)) return position;
    }
    return zip_order;
}

std::string_view yes_no_text(bool flag) {
    return flag ? "Yes" : "No";
}

}  // namespace goby
