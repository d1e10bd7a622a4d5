// Running a per-sample formula over blocks of samples as fast as the CPU
// allows. A module writes its formula once, as a struct with a static
// `apply`: N floats in (its inputs, in pin order), one float out, or a
// std::array<float, M> for M outputs. The framework's loops (SEKernelLoop.h)
// are compiled for SSE2 (the baseline of every build), AVX2 and AVX-512,
// and the widest the CPU runs at full speed is chosen at run time. Every
// loop gives identical bits: the formula's arithmetic is IEEE single/double
// precision whatever the vector width, and builds never contract or
// reassociate floating-point operations.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Formulas are inlined into every loop that uses them, so each instruction
// set's loop carries its own copy of the formula's code.
#define SE_KERNEL_INLINE __attribute__((always_inline)) inline

enum class SEIsa { sse2, avx2, avx512 };

// The widest loop this CPU (and its OS) runs at full clock, detected once
// at load: AVX-512 only where 512-bit code keeps the clock (processors with
// VBMI2: Ice Lake, Zen 4 and later; never Skylake-X), else AVX2, else SSE2.
SEIsa seKernelIsa();
const char* seIsaName(SEIsa isa);
// Whether this CPU can run `isa`'s loop at all (for tests that force each).
bool seCpuRuns(SEIsa isa);

// How many inputs and outputs a formula has, read from its apply.
template <class Result>
struct SEOutputCount : std::integral_constant<size_t, 1> {};
template <size_t M>
struct SEOutputCount<std::array<float, M>> : std::integral_constant<size_t, M> {};

template <class Apply>
struct SEFormulaArity;
template <class Result, class... Inputs>
struct SEFormulaArity<Result (*)(Inputs...)> {
    static constexpr size_t inputs = sizeof...(Inputs);
    static constexpr size_t outputs = SEOutputCount<Result>::value;
};

template <class Formula>
struct SEFormulaShape : SEFormulaArity<decltype(&Formula::apply)> {
    // Loops where the output also stands for some of the inputs, one per
    // subset of the inputs (a single output and at most four inputs); other
    // shapes go through a small block on the stack when buffers are shared.
    static constexpr bool in_place_loops = SEFormulaShape::outputs == 1 && SEFormulaShape::inputs <= 4;
    static constexpr size_t in_place_masks = in_place_loops ? size_t{1} << SEFormulaShape::inputs : 1;
};

// A block loop: out[o][k] = output o of Formula::apply(in[0][k], in[1][k], ...)
// for k in [0, count).
using SEBlockLoop = void (*)(float* const* out, const float* const* in, int32_t count);

// The loops of one formula for one instruction set, defined in
// SEKernelLoop.h and instantiated by the module's build.
template <class Formula, SEIsa isa>
struct SEKernelLoops {
    // No output buffer is an input's, and none is another output's.
    static const SEBlockLoop separate;
    // For a formula with in_place_loops: in_place[mask] is the loop where
    // the single output's buffer is also the inputs whose bits are set in
    // mask (in_place[0] is `separate`).
    static const std::array<SEBlockLoop, SEFormulaShape<Formula>::in_place_masks> in_place;
    // Any buffers shared whole: samples are computed into a small block on
    // the stack, then copied out.
    static const SEBlockLoop staged;
};

// The plain loop, in sample order, for buffers that overlap partially.
template <class Formula>
void seMapPlain(float* const* out, const float* const* in, int32_t count);

// out[o][k] = output o of Formula::apply(in[0][k], ...) for k in
// [offset, offset + count). Nothing happens for count <= 0 or while any
// buffer is missing: one test per block, none per sample. Every input
// sample of k is read before any output of k is written, so an output may
// be one or more of the inputs; an output that only partly overlaps another
// buffer gets the plain loop, in sample order.
template <class Formula>
void seRunFormula(int32_t offset, int32_t count, float* const* out, const float* const* in);

// Runs the loops of instruction set `isa` (which the CPU must run), as
// seRunFormula does with the one it chose.
template <class Formula>
void seRunFormulaOn(SEIsa isa, int32_t offset, int32_t count, float* const* out, const float* const* in);

// ---------------------------------------------------------------------------

namespace se_kernel_detail {

template <class Formula, size_t o>
SE_KERNEL_INLINE float outputOf(float value) {
    return value;
}
template <class Formula, size_t o, size_t M>
SE_KERNEL_INLINE float outputOf(const std::array<float, M>& values) {
    return values[o];
}

inline bool overlapsPartially(const float* a, const float* b, int32_t count) {
    const uintptr_t x = reinterpret_cast<uintptr_t>(a);
    const uintptr_t y = reinterpret_cast<uintptr_t>(b);
    const uintptr_t bytes = static_cast<uintptr_t>(count) * sizeof(float);
    return x != y && x < y + bytes && y < x + bytes;
}

template <class Formula, size_t... I, size_t... O>
void mapPlain(std::index_sequence<I...>, std::index_sequence<O...>, float* const* out, const float* const* in,
              int32_t count) {
    for (int32_t k = 0; k < count; ++k) {
        const auto values = Formula::apply(in[I][k]...);
        ((out[O][k] = outputOf<Formula, O>(values)), ...);
    }
}

}  // namespace se_kernel_detail

template <class Formula>
void seMapPlain(float* const* out, const float* const* in, int32_t count) {
    using Shape = SEFormulaShape<Formula>;
    se_kernel_detail::mapPlain<Formula>(std::make_index_sequence<Shape::inputs>(),
                                        std::make_index_sequence<Shape::outputs>(), out, in, count);
}

template <class Formula>
void seRunFormulaOn(SEIsa isa, int32_t offset, int32_t count, float* const* out, const float* const* in) {
    using Shape = SEFormulaShape<Formula>;
    constexpr size_t N = Shape::inputs, M = Shape::outputs;
    if (count <= 0) return;
    float* o[M];
    const float* i[N > 0 ? N : 1];
    for (size_t k = 0; k < M; ++k) {
        if (out[k] == nullptr) return;
        o[k] = out[k] + offset;
    }
    for (size_t k = 0; k < N; ++k) {
        if (in[k] == nullptr) return;
        i[k] = in[k] + offset;
    }
    // Which buffers an output shares, whole or in part.
    unsigned mask = 0;
    bool shared = false;
    for (size_t a = 0; a < M; ++a) {
        for (size_t k = 0; k < N; ++k) {
            if (se_kernel_detail::overlapsPartially(o[a], i[k], count)) return seMapPlain<Formula>(o, i, count);
            if (o[a] == i[k]) mask |= 1u << k;
        }
        for (size_t b = a + 1; b < M; ++b) {
            if (se_kernel_detail::overlapsPartially(o[a], o[b], count)) return seMapPlain<Formula>(o, i, count);
            shared = shared || o[a] == o[b];
        }
    }
    shared = shared || mask != 0;
    const SEBlockLoop* in_place = nullptr;  // in_place_masks entries
    SEBlockLoop separate = nullptr, staged = nullptr;
    switch (isa) {
    case SEIsa::avx512:
        in_place = SEKernelLoops<Formula, SEIsa::avx512>::in_place.data();
        separate = SEKernelLoops<Formula, SEIsa::avx512>::separate;
        staged = SEKernelLoops<Formula, SEIsa::avx512>::staged;
        break;
    case SEIsa::avx2:
        in_place = SEKernelLoops<Formula, SEIsa::avx2>::in_place.data();
        separate = SEKernelLoops<Formula, SEIsa::avx2>::separate;
        staged = SEKernelLoops<Formula, SEIsa::avx2>::staged;
        break;
    default:
        in_place = SEKernelLoops<Formula, SEIsa::sse2>::in_place.data();
        separate = SEKernelLoops<Formula, SEIsa::sse2>::separate;
        staged = SEKernelLoops<Formula, SEIsa::sse2>::staged;
        break;
    }
    if (!shared) return separate(o, i, count);
    if (Shape::in_place_loops) return in_place[mask](o, i, count);
    staged(o, i, count);
}

template <class Formula>
void seRunFormula(int32_t offset, int32_t count, float* const* out, const float* const* in) {
    seRunFormulaOn<Formula>(seKernelIsa(), offset, count, out, in);
}
