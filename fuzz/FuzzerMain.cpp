// The libFuzzer entry of one target; the build names the target's body in
// BD_FUZZ_BODY.

#include "FuzzTargets.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bd::fuzz::BD_FUZZ_BODY(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
