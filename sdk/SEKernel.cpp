#include "SEKernel.h"

namespace {

bool cpuSupports(SEIsa isa) {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_cpu_init();  // may run before libgcc's own initialiser
    switch (isa) {
    case SEIsa::avx512:
        // The loops need F, VL, BW and DQ. VBMI2 marks the processors that
        // run 512-bit code without lowering the clock of the whole process
        // (Ice Lake, Zen 4 and later); Skylake-X and Cascade Lake lack it.
        // The checks include the OS saving the vector state.
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
               __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") &&
               __builtin_cpu_supports("avx512vbmi2");
    case SEIsa::avx2: return __builtin_cpu_supports("avx2") != 0;
    default: return true;
    }
#else
    return isa == SEIsa::sse2;
#endif
}

SEIsa detectIsa() {
    if (cpuSupports(SEIsa::avx512)) return SEIsa::avx512;
    if (cpuSupports(SEIsa::avx2)) return SEIsa::avx2;
    return SEIsa::sse2;
}

// Read-only after the library is loaded.
const SEIsa best_isa = detectIsa();

}  // namespace

SEIsa seKernelIsa() { return best_isa; }

bool seCpuRuns(SEIsa isa) { return cpuSupports(isa); }

const char* seIsaName(SEIsa isa) {
    switch (isa) {
    case SEIsa::avx512: return "avx512";
    case SEIsa::avx2: return "avx2";
    default: return "sse2";
    }
}
