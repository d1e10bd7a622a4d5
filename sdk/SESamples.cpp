/*
 * Copies samples by multiplying each by a one the compiler cannot fold away, with the loop chosen
 * by how the two buffers lie. Identical, partly overlapping and separate buffers are told apart
 * first, because the __restrict loop is valid only for separate ones. On x86 the identical and
 * separate cases run AVX2 builds of the same inline loops when runsWide allows.
 */
#include "SESamples.h"

#include <cstdint>

#include "SEKernel.h"

namespace {

// Separate buffers.
__attribute__((always_inline)) inline void pass(float* __restrict out, const float* __restrict in, int32_t count,
                                                float one) {
    for (int32_t k = 0; k < count; ++k) out[k] = in[k] * one;
}

// One buffer, the output's and the input's.
__attribute__((always_inline)) inline void passInPlace(float* samples, int32_t count, float one) {
    for (int32_t k = 0; k < count; ++k) samples[k] *= one;
}

#if defined(__x86_64__) || defined(__i386__)
// The inlined loop is compiled here with AVX2 instructions, so call this only after runsWide has
// answered true.
__attribute__((target("avx2"))) void passWide(float* out, const float* in, int32_t count, float one) {
    pass(out, in, count, one);
}
__attribute__((target("avx2"))) void passInPlaceWide(float* samples, int32_t count, float one) {
    passInPlace(samples, count, one);
}
#endif

bool runsWide() {
#if defined(__x86_64__) || defined(__i386__)
    return seKernelIsa() != SEIsa::sse2;
#else
    return false;
#endif
}

}  // namespace

void sePassSamples(float* out, const float* in, int32_t count) {
    if (out == nullptr || in == nullptr || count <= 0) return;
    const float one = seUnseenOne();
    const auto o = reinterpret_cast<uintptr_t>(out), i = reinterpret_cast<uintptr_t>(in);
    const uintptr_t bytes = static_cast<uintptr_t>(count) * sizeof(float);
    if (o == i) {
#if defined(__x86_64__) || defined(__i386__)
        if (runsWide()) return passInPlaceWide(out, count, one);
#endif
        return passInPlace(out, count, one);
    }
    // For 4 samples with in at 100 and out at 104, 104 < 116 and 100 < 120: they overlap, and out
    // lies higher, so copying runs from the last sample down.
    if (o < i + bytes && i < o + bytes) {
        // In part the same samples: copied in the order that reads each
        // before it is written over.
        if (o < i)
            for (int32_t k = 0; k < count; ++k) out[k] = in[k] * one;
        else
            for (int32_t k = count; k-- > 0;) out[k] = in[k] * one;
        return;
    }
#if defined(__x86_64__) || defined(__i386__)
    if (runsWide()) return passWide(out, in, count, one);
#endif
    pass(out, in, count, one);
}
