// What a DAW's bypass must do to one output, whatever the format: the
// module's samples until it engages, then a short fade to the dry signal
// (the input of the same number, or silence) with no sample outside the
// two, the dry signal's own bits once the fade is over, and the way back
// when it is released.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "sample_bits.h"

namespace facetest {

// The longest fade a DAW user would not hear as a delay, 10 ms, and the
// shortest that is no click, 1 ms.
inline int32_t longestBypassFade(double rate) { return static_cast<int32_t>(rate * 0.010); }
inline int32_t shortestBypassFade(double rate) { return static_cast<int32_t>(rate * 0.001); }

// One fade of `out` from `from` to `to`, starting at sample `at`: returns
// the sample where `out` has become `to` and stays there until `until`.
inline int32_t expectFade(const std::vector<float>& out, const std::vector<float>& from, const std::vector<float>& to,
                          int32_t at, int32_t until, int32_t shortest, int32_t longest, const std::string& what) {
    int32_t settled = until;
    for (int32_t i = until - 1; i >= at && same_bits(out[static_cast<size_t>(i)], to[static_cast<size_t>(i)]); --i) settled = i;
    EXPECT_LE(settled - at, longest) << what << ": the fade from sample " << at << " lasts too long";
    for (int32_t i = at; i < std::min(at + shortest, until); ++i) {  // where the two differ, still between them
        const float a = from[static_cast<size_t>(i)], b = to[static_cast<size_t>(i)];
        if (std::fabs(b - a) > 1e-3f) {
            EXPECT_FALSE(same_bits(out[static_cast<size_t>(i)], b)) << what << ": a switch at once at sample " << at << " clicks";
            break;
        }
    }
    double share = 0.0;
    for (int32_t i = at; i < settled; ++i) {
        const double a = from[static_cast<size_t>(i)], b = to[static_cast<size_t>(i)], x = out[static_cast<size_t>(i)];
        const double slack = 1e-6 * std::max({1.0, std::fabs(a), std::fabs(b)});
        EXPECT_TRUE(x >= std::min(a, b) - slack && x <= std::max(a, b) + slack)
            << what << ": sample " << i << " (" << x << ") is outside " << a << " .. " << b;
        if (std::fabs(b - a) > 0.05) {  // how far along the fade is, where that can be read
            const double now = (x - a) / (b - a);
            EXPECT_GE(now, share - 1e-3) << what << ": the fade turns back at sample " << i;
            share = std::max(share, now);
        }
    }
    return settled;
}

// Output `out` of a run whose bypass engaged at `on` and was released at
// `off`; `wet` the module's own output over the same run, `dry` the input.
inline void expectBypassRun(const std::vector<float>& out, const std::vector<float>& wet, const std::vector<float>& dry,
                            int32_t on, int32_t off, double rate, const std::string& what) {
    const int32_t shortest = shortestBypassFade(rate), longest = longestBypassFade(rate);
    for (int32_t i = 0; i < on; ++i)
        ASSERT_TRUE(same_bits(out[static_cast<size_t>(i)], wet[static_cast<size_t>(i)])) << what << ": before the bypass, sample " << i;
    expectFade(out, wet, dry, on, off, shortest, longest, what + ", engaging");
    expectFade(out, dry, wet, off, static_cast<int32_t>(out.size()), shortest, longest, what + ", releasing");
}

}  // namespace facetest
