// Balance, one sample: Left and Right scaled by the gains Balance gives.
#pragma once

#include <algorithm>
#include <array>

#include "SEKernel.h"

struct BalanceFormula {
    // Balance 0 leaves both sides as they are; towards +1 Left fades
    // (gain 1 − Balance) and towards −1 Right does (gain 1 + Balance). Past
    // ±1 the fading side turns over (its gain goes negative): the range
    // text is a hint to the host, nothing here limits Balance. A NaN
    // Balance compares false both ways and leaves both sides unchanged.
    // The side that does not fade is still multiplied, by a gain of 1 the
    // compiler cannot know of (a constant 1 it would make a copy), so both
    // outputs are made by arithmetic.
    SE_KERNEL_INLINE static std::array<float, 2> apply(float left, float right, float balance) {
        const float left_gain = 1.0f - std::max(0.0f, balance);
        const float right_gain = 1.0f + std::min(0.0f, balance);
        return {left * left_gain, right * right_gain};
    }
};
