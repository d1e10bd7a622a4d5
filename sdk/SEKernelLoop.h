// The block loops behind SEKernelLoops. Included only by a module's kernel
// files, which the build compiles once per instruction set with
// SE_KERNEL_ISA set to `sse2`, `avx2` or `avx512` (and the matching
// compiler flags). Instantiate with SE_KERNEL_INSTANTIATE(Formula).
#pragma once

#include <utility>

#include "SEKernel.h"

#ifndef SE_KERNEL_ISA
#error "a kernel file is compiled with SE_KERNEL_ISA set to sse2, avx2 or avx512"
#endif

// A kernel file may ask for the vector loop to be unrolled, e.g.
// `#define SE_KERNEL_UNROLL 2` before including this header: it pays off for
// the shortest formulas, where the loop's own overhead is a good share of
// the work. Without it the compiler decides.
#define SE_KERNEL_PRAGMA(text) _Pragma(#text)
#define SE_KERNEL_UNROLL_PRAGMA(n) SE_KERNEL_PRAGMA(GCC unroll n)
#ifdef SE_KERNEL_UNROLL
#define SE_KERNEL_LOOP_HINT SE_KERNEL_UNROLL_PRAGMA(SE_KERNEL_UNROLL)
#else
#define SE_KERNEL_LOOP_HINT
#endif

namespace se_kernel_detail {

// Pointers the compiler may take as touching nothing the others touch:
// one parameter per buffer, so that the loops vectorise without run-time
// overlap checks.
template <size_t>
using Input = const float* __restrict;
template <size_t>
using Output = float* __restrict;

// One set per instruction set: each is its own type, so the copies the
// compiler makes for different instruction sets never stand in for each other.
template <class Formula, SEIsa isa, class Inputs = std::make_index_sequence<SEFormulaShape<Formula>::inputs>,
          class Outputs = std::make_index_sequence<SEFormulaShape<Formula>::outputs>>
struct Loops;

template <class Formula, SEIsa isa, size_t... I, size_t... O>
struct Loops<Formula, isa, std::index_sequence<I...>, std::index_sequence<O...>> {
    __attribute__((noinline)) static void separate(Output<O>... out, Input<I>... in, int32_t count) {
        SE_KERNEL_LOOP_HINT
        for (int32_t k = 0; k < count; ++k) {
            const auto values = Formula::apply(in[k]...);
            ((out[k] = outputOf<Formula, O>(values)), ...);
        }
    }

    // One output, which is also the inputs in `mask`: those are read through
    // `io`, the one pointer that touches that buffer, each element before it
    // is written; the pointers passed for them are not read.
    template <unsigned mask>
    __attribute__((noinline)) static void inPlace(float* __restrict io, Input<I>... in, int32_t count) {
        SE_KERNEL_LOOP_HINT
        for (int32_t k = 0; k < count; ++k) {
            const float x = io[k];
            io[k] = Formula::apply(((mask >> I) & 1u) ? x : in[k]...);
        }
    }

    static void separateEntry(float* const* out, const float* const* in, int32_t count) {
        separate(out[O]..., in[I]..., count);
    }
    template <unsigned mask>
    static void inPlaceEntry(float* const* out, const float* const* in, int32_t count) {
        if constexpr (mask == 0) separate(out[O]..., in[I]..., count);
        else inPlace<mask>(out[0], in[I]..., count);
    }

    // Buffers shared whole, in any way: each stretch of samples is computed
    // into blocks on the stack from inputs not yet written, then copied out.
    // (No library calls here: only code of this instruction set.)
    static void staged(float* const* out, const float* const* in, int32_t count) {
        constexpr int32_t kStretch = 128;
        float block[sizeof...(O)][kStretch];
        for (int32_t done = 0; done < count; done += kStretch) {
            const int32_t n = count - done < kStretch ? count - done : kStretch;
            separate(block[O]..., (in[I] + done)..., n);
            for (size_t o = 0; o < sizeof...(O); ++o)
                for (int32_t k = 0; k < n; ++k) out[o][done + k] = block[o][k];
        }
    }

    template <size_t... Mask>
    static constexpr std::array<SEBlockLoop, sizeof...(Mask)> inPlaceTable(std::index_sequence<Mask...>) {
        return {&inPlaceEntry<static_cast<unsigned>(Mask)>...};
    }
};

}  // namespace se_kernel_detail

template <class Formula, SEIsa isa>
const SEBlockLoop SEKernelLoops<Formula, isa>::separate = &se_kernel_detail::Loops<Formula, isa>::separateEntry;

template <class Formula, SEIsa isa>
const SEBlockLoop SEKernelLoops<Formula, isa>::staged = &se_kernel_detail::Loops<Formula, isa>::staged;

template <class Formula, SEIsa isa>
const std::array<SEBlockLoop, SEFormulaShape<Formula>::in_place_masks> SEKernelLoops<Formula, isa>::in_place =
    se_kernel_detail::Loops<Formula, isa>::inPlaceTable(std::make_index_sequence<SEFormulaShape<Formula>::in_place_masks>());

#define SE_KERNEL_INSTANTIATE(Formula) template struct SEKernelLoops<Formula, SEIsa::SE_KERNEL_ISA>
