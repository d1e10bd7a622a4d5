// Running a per-sample formula over blocks of samples as fast as the CPU
// allows. A module writes its formula once, as a struct with a static
// `apply`; the framework's loop is compiled for SSE2 (the baseline of every
// build) and again for AVX2 (see SEKernelLoop.h), and the AVX2 code is
// chosen at run time only on a CPU that has it. Both give identical bits:
// the formula's arithmetic is IEEE single/double precision either way, and
// builds never contract or reassociate floating-point operations.
#pragma once

#include <cstdint>

// Formulas are inlined into every loop that uses them, so each instruction
// set's loop carries its own copy of the formula's code.
#define SE_KERNEL_INLINE __attribute__((always_inline)) inline

namespace se_kernel {

enum class Isa { sse2, avx2 };

// True when this CPU (and its OS) can run AVX2 code; detected once at load.
bool cpu_has_avx2();

// Three inputs, one output. Defined per instruction set in SEKernelLoop.h,
// instantiated for each formula module by the build. No two of the four
// buffers overlap.
template <class Formula, Isa isa>
void map3(float* __restrict out, const float* __restrict a, const float* __restrict b, const float* __restrict c,
          int32_t count);

// The same where the output is also the inputs named by Shared (bit 0: a,
// bit 1: b, bit 2: c): those are read through `io`, the one pointer that
// touches that buffer, and each element is read before it is written. The
// inputs passed for them are not read.
enum Shared : unsigned { SHARED_A = 1, SHARED_B = 2, SHARED_C = 4 };
template <class Formula, Isa isa, unsigned shared>
void map3_in_place(float* __restrict io, const float* __restrict a, const float* __restrict b,
                   const float* __restrict c, int32_t count);

// The plain loop, for buffers that overlap partially.
template <class Formula>
void map3_plain(float* out, const float* a, const float* b, const float* c, int32_t count) {
    for (int32_t i = 0; i < count; ++i) out[i] = Formula::apply(a[i], b[i], c[i]);
}

inline bool overlaps_partially(const float* out, const float* in, int32_t count) {
    const uintptr_t o = reinterpret_cast<uintptr_t>(out);
    const uintptr_t i = reinterpret_cast<uintptr_t>(in);
    const uintptr_t bytes = static_cast<uintptr_t>(count) * sizeof(float);
    return o != i && o < i + bytes && i < o + bytes;
}

template <class Formula, Isa isa>
void map3_any(float* out, const float* a, const float* b, const float* c, int32_t count) {
    const unsigned shared = (out == a ? SHARED_A : 0u) | (out == b ? SHARED_B : 0u) | (out == c ? SHARED_C : 0u);
    switch (shared) {
    case 0: map3<Formula, isa>(out, a, b, c, count); break;
    case SHARED_A: map3_in_place<Formula, isa, SHARED_A>(out, a, b, c, count); break;
    case SHARED_B: map3_in_place<Formula, isa, SHARED_B>(out, a, b, c, count); break;
    case SHARED_C: map3_in_place<Formula, isa, SHARED_C>(out, a, b, c, count); break;
    case SHARED_A | SHARED_B: map3_in_place<Formula, isa, SHARED_A | SHARED_B>(out, a, b, c, count); break;
    case SHARED_A | SHARED_C: map3_in_place<Formula, isa, SHARED_A | SHARED_C>(out, a, b, c, count); break;
    case SHARED_B | SHARED_C: map3_in_place<Formula, isa, SHARED_B | SHARED_C>(out, a, b, c, count); break;
    default: map3_in_place<Formula, isa, SHARED_A | SHARED_B | SHARED_C>(out, a, b, c, count); break;
    }
}

// out[k] = Formula::apply(a[k], b[k], c[k]) for k in [offset, offset + count).
// Nothing happens for count <= 0 or while any buffer is missing: one test per
// block, none per sample. Every input sample of k is read before out[k] is
// written, so `out` may be one or more of the inputs; an output that only
// partly overlaps an input gets the plain loop, in sample order.
template <class Formula>
void run3(int32_t offset, int32_t count, float* out, const float* a, const float* b, const float* c) {
    if (count <= 0 || out == nullptr || a == nullptr || b == nullptr || c == nullptr) return;
    out += offset;
    a += offset;
    b += offset;
    c += offset;
    if (overlaps_partially(out, a, count) || overlaps_partially(out, b, count) ||
        overlaps_partially(out, c, count)) {
        map3_plain<Formula>(out, a, b, c, count);
    } else if (cpu_has_avx2()) {
        map3_any<Formula, Isa::avx2>(out, a, b, c, count);
    } else {
        map3_any<Formula, Isa::sse2>(out, a, b, c, count);
    }
}

}  // namespace se_kernel
