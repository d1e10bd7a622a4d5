// Reproducible inputs: the same stream on every target and every run.
#pragma once

#include <cstdint>
#include <cstring>

namespace sehost {

// Marsaglia's xorshift32.
class Xorshift32 {
public:
    explicit Xorshift32(uint32_t seed) : state_(seed != 0 ? seed : 1) {}
    uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }

private:
    uint32_t state_;
};

// Float bit patterns a module must survive: zeros, infinities, NaNs (quiet
// and signalling), subnormals, the largest floats, ±1, and the floats on
// both sides of -0.01, where a module may switch between two rules.
constexpr uint32_t kSpecialFloats[] = {
    0x00000000, 0x80000000, 0x7F800000, 0xFF800000, 0x7FC00000, 0xFFC00001, 0x7F800001, 0x00000001, 0x807FFFFF,
    0x00800000, 0x7F7FFFFF, 0xFF7FFFFF, 0x3F800000, 0xBF800000, 0xBC23D70A, 0xBC23D70B, 0x3F800800, 0x41C80000,
};

// One sample of every float class: a special pattern, any bit pattern, or an ordinary audio value in [-2, 2].
inline float float_of_every_class(Xorshift32& random) {
    const uint32_t pick = random.next();
    uint32_t bits;
    switch (pick % 4) {
    case 0: bits = kSpecialFloats[(pick >> 8) % (sizeof kSpecialFloats / sizeof kSpecialFloats[0])]; break;
    case 1: bits = random.next(); break;
    default: {
        const float value = static_cast<float>(static_cast<int32_t>(random.next() % 40001) - 20000) / 10000.0f;
        std::memcpy(&bits, &value, sizeof bits);
    }
    }
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace sehost
