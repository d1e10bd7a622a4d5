// Balance, one sample: Left and Right scaled by the gains Balance gives.
#pragma once

#include <array>

#include "SEKernel.h"

struct BalanceFormula {
    // Balance 0 leaves both sides as they are; towards +1 Left fades
    // (gain 1 − Balance) and towards −1 Right does (gain 1 + Balance). Past
    // ±1 the fading side turns over (its gain goes negative): the range
    // text is a hint to the host, nothing here limits Balance. A NaN
    // Balance compares false both ways and leaves both sides unchanged.
    SE_KERNEL_INLINE static std::array<float, 2> apply(float left, float right, float balance) {
        const float left_gain = balance > 0.0f ? 1.0f - balance : 1.0f;
        const float right_gain = balance < 0.0f ? 1.0f + balance : 1.0f;
        return {left * left_gain, right * right_gain};
    }
};
