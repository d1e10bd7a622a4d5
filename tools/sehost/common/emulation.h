// Whether this program runs under an emulator: a 32-bit x86 build on a
// kernel that hands 32-bit programs to qemu (binfmt_misc), directly or under
// Wine. Timings made there measure the emulator, not the processor.
#pragma once

#include <string>

namespace sehost {

// Empty when the program runs on the processor as built; otherwise what
// runs it, e.g. "qemu-i386 (through binfmt_misc)".
std::string emulator();

// A sentence for a timing: empty on the processor, else
// "measured under an emulator (qemu-i386 ...): not the processor's figures".
std::string emulated_timing_note();

}  // namespace sehost
