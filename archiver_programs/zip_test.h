#pragma once

#include <optional>
#include <string>

#include "archiver_programs/zip_directory.h"
#include "archiver_programs/zip_reader.h"

// The full test of a ZIP archive done by the program itself, after a run wrote it:
// every member the run may have changed decoded (through libarchive) to its size and
// CRC-32; a member whose local header and packed bytes are, byte for byte, those of a
// member of the archive the run started from is proven unchanged without decoding (so
// that no password is needed for it, nor a method the old archive's maker chose).
namespace goby::archivers {

// An archive and its central directory, read once for all the checks of a run.
struct ReadZip {
    std::string path;
    ZipDirectory directory;
};

// old: the archive the run started from, or none; ask: the password of a member the run
// encrypted. failure: a line that says what broke the test.
bool test_zip_archive(const ReadZip& archive, const ReadZip* old, const AskPassword& ask,
                      std::string& failure);

// The password of a member the run encrypted, asked on the terminal to test it.
std::optional<std::string> password_to_test(const std::string& name, bool again);

}  // namespace goby::archivers
