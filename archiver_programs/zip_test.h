#pragma once

#include <string>

// The full test of a ZIP archive done by the program itself: every member decoded and
// its size and CRC-32 compared with its headers.
namespace goby::archivers {

enum class ZipTest {
    sound,     // every member decoded to its size and CRC
    broken,    // a member does not decode to them, or the archive cannot be read
    not_ours,  // a member is encrypted or in a method other than stored or deflated
};

// failure names the member that broke the test.
ZipTest test_zip_archive(const std::string& path, std::string& failure);

}  // namespace goby::archivers
