#include "settings/settings_record.h"

#include <gtest/gtest.h>

namespace goby {
namespace {

TEST(SettingsRecord, ViewSortIndexGivesTheFlagOnOrZipOrder) {
    Settings settings;
    EXPECT_EQ(view_sort_index(settings), 8);  // the default, "ZIP order"
    settings.view_flags = {};
    EXPECT_EQ(view_sort_index(settings), 8);  // damaged: none on
    settings.view_flags[4] = true;            // "Date"
    settings.view_flags[9] = true;            // "Size": the first on wins
    EXPECT_EQ(view_sort_index(settings), 5);
    settings.view_flags[4] = false;
    EXPECT_EQ(view_sort_index(settings), 10);
    EXPECT_EQ(yes_no_text(true), "Yes");
    EXPECT_EQ(yes_no_text(false), "No");
}

}  // namespace
}  // namespace goby
