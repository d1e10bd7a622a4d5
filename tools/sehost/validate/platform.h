// What the validator needs of the operating system: buffers against
// protected pages, the heap's bytes in use, the floating-point control state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sehost::validate {

// `samples` zeroed floats with an inaccessible page right after the last
// one (at_end) or right before the first one (!at_end): a read or write past
// that end faults at once.
std::shared_ptr<float> guarded_samples(size_t samples, bool at_end);

// Bytes the C/C++ heap has handed out and not taken back (from the
// sanitizer's allocator in a sanitizer build); -1 where unknown.
int64_t heap_bytes_in_use();

// The control bits of MXCSR, and on 32-bit x86 the x87 control word.
struct FpEnvironment {
    uint32_t mxcsr = 0;
    uint32_t x87 = 0;
    bool operator==(const FpEnvironment& o) const { return mxcsr == o.mxcsr && x87 == o.x87; }
};
FpEnvironment read_fp_environment();
std::string describe(const FpEnvironment& env);

}  // namespace sehost::validate
