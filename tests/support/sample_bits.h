// Samples compared by their bits (so -0 differs from +0, and a NaN is told
// by its payload), and the noise the module tests feed in.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

inline uint32_t bits_of(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline float float_of(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Bit-for-bit equal, except that any NaN matches any NaN (IEEE leaves the payload open).
inline bool same_bits(float a, float b) { return (a != a && b != b) || bits_of(a) == bits_of(b); }

// Stops the test at the first sample whose bits differ; `what` names the case.
inline void expect_same_bits(const std::vector<float>& got, const std::vector<float>& expected,
                             const std::string& what = "") {
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(bits_of(got[i]), bits_of(expected[i]))
            << what << (what.empty() ? "" : ", ") << "sample " << i << ": " << got[i] << " != " << expected[i];
}

// `samples` of uniform noise in [-1, 1), the same for the same seed.
inline std::vector<float> noise(size_t samples, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> audio(-1.0f, 1.0f);
    std::vector<float> out(samples);
    for (float& x : out) x = audio(random);
    return out;
}
