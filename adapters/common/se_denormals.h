// Subnormal numbers kept out of a face's output, for a format that asks
// for none (CLAP's validator feeds subnormal input and fails any subnormal
// sample): the processor's FTZ and DAZ modes for a call's arithmetic, as
// DAWs run their own audio threads, and a pass over the outputs for what
// no arithmetic touched (a module that copies its input). An output the
// module declares made by arithmetic needs no pass where those modes
// govern every float operation (seArithmeticFlushes).
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

// Whether the modes below reach every float operation of the build: SSE
// arithmetic (x86-64, or 32-bit x86 built for SSE math). The x87 unit of
// a plain 32-bit build ignores them.
#if defined(__SSE_MATH__) || defined(_M_X64)
constexpr bool seArithmeticFlushes = true;
#else
constexpr bool seArithmeticFlushes = false;
#endif

class SEFlushDenormals {
public:
#if defined(__SSE__) || defined(_M_X64)
    // Written only where the modes are not on already (a DAW's audio
    // thread usually has them on): a write of the register waits for the
    // floating-point work before it, one of the dearest steps of a call.
    SEFlushDenormals() : saved_(_mm_getcsr()) {
        if ((saved_ & kModes) != kModes) _mm_setcsr(saved_ | kModes);
    }
    ~SEFlushDenormals() {
        if ((saved_ & kModes) != kModes) _mm_setcsr(saved_);
    }

private:
    static constexpr unsigned kFlushToZero = 0x8000, kDenormalsAreZero = 0x0040, kModes = kFlushToZero | kDenormalsAreZero;
    unsigned saved_;
#endif
    SEFlushDenormals(const SEFlushDenormals&) = delete;
    SEFlushDenormals& operator=(const SEFlushDenormals&) = delete;
};

// Each subnormal sample of `samples` made a zero of its sign. By the bits,
// so that it vectorises and no arithmetic (which DAZ would change) is
// needed; on x86-64 the loop is also built for AVX2, chosen at run time.
// A pass over the samples: about 0.05 to 0.09 ns a sample here, the one
// cost of a CLAP call that grows with its length.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(_WIN32)
__attribute__((target_clones("avx2", "default")))
#endif
inline void seFlushSubnormals(float* samples, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &samples[i], sizeof bits);
        bits = (bits & 0x7F800000u) == 0 ? bits & 0x80000000u : bits;
        std::memcpy(&samples[i], &bits, sizeof bits);
    }
}
