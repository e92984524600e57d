/*
 * Prints the broken property to stderr and aborts, so that a failure ends the process; a true
 * condition costs nothing.
 */
#include <cstdio>
#include <cstdlib>

#include "fuzz/properties.h"

namespace goby::fuzz {

void require(bool ok, std::string_view what) {
    if (ok) return;
    std::fprintf(stderr, "property failed: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

}  // namespace goby::fuzz
