// Handing samples on: a module whose output repeats an input's samples (a
// switch, a gate, a pass-through) writes them through these rather than
// with memcpy or `=`. Each sample is multiplied by one, which leaves every
// number as it is (a signalling NaN comes out quiet) but lets the
// processor's subnormal flushing apply, as to any arithmetic. An output written only by arithmetic and these may then
// promise madeByArithmetic() (SEPinTable.h), and a host that wants no
// subnormal sample (a CLAP host) gets none without a pass of its own over
// the output.
#pragma once

#include <cstdint>

// 1, where the compiler cannot see it: x * seUnseenOne() stays a
// multiplication (x * 1.0f is folded away as doing nothing). Take it once
// per block, outside the loop.
inline float seUnseenOne() {
    float one = 1.0f;
    __asm__("" : "+m"(one));
    return one;
}

// out[k] = in[k] × 1 for k in [0, count). out may be in (each sample is
// then multiplied where it is) or overlap it in part; nothing happens for
// count <= 0 or a missing buffer. About the speed of memcpy: the loop runs
// as wide as the CPU allows (SEKernel.h).
void sePassSamples(float* out, const float* in, int32_t count);
