// One libFuzzer target; GOBY_FUZZ_TARGET names the property it checks.
#include <cstddef>
#include <cstdint>

#include "fuzz/properties.h"

namespace {

// An unknown name aborts through require, so a misspelt target cannot run while checking nothing.
goby::fuzz::Property chosen_property() {
    for (const goby::fuzz::Property& p : goby::fuzz::properties) {
        if (p.name == GOBY_FUZZ_TARGET) return p;
    }
    goby::fuzz::require(false, "no property of that name");
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Looked up on the first input and kept, so later inputs skip the search.
    static const goby::fuzz::Property property = chosen_property();
    property.check({data, size});
    return 0;
}
