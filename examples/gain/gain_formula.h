// Gain, one sample: Output = Input × Gain.
#pragma once

#include "SEKernel.h"

struct GainFormula {
    // One product of two floats, rounded once: the same bits on every
    // target and every loop, whether Gain comes from a buffer or a parameter.
    SE_KERNEL_INLINE static float apply(float input, float gain) { return input * gain; }
};
