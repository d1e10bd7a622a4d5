// Samples handed on as arithmetic would: every number kept as it is, a
// subnormal one flushed only where the processor is told to flush.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

#include "SESamples.h"
#include "sample_bits.h"

namespace {

// Every class of sample: zeros of both signs, subnormals, normals, the
// extremes, infinities and a quiet NaN, then noise.
std::vector<float> everyClass(size_t samples) {
    std::vector<float> values = {0.0f,
                                 -0.0f,
                                 float_of(0x00000001u),
                                 float_of(0x807FFFFFu),
                                 std::numeric_limits<float>::min(),
                                 -std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(),
                                 1.0f,
                                 -0.25f};
    const std::vector<float> rest = noise(samples, 5);
    values.insert(values.end(), rest.begin(), rest.end());
    values.resize(samples);
    return values;
}

// Where the output lies against the input, in samples of one buffer.
struct Layout {
    const char* name;
    int32_t in_at, out_at;
};

std::ostream& operator<<(std::ostream& out, const Layout& l) { return out << l.name; }

class PassSamples : public ::testing::TestWithParam<Layout> {};

// Bits as they came, at every length the loops split differently (the wide
// loop, its tail, a single sample), where the buffers are apart, the same,
// or overlap either way.
TEST_P(PassSamples, HandsEverySampleOnUnchanged) {
    const Layout& layout = GetParam();
    for (const int32_t count : {1, 7, 8, 37, 1024}) {
        const std::vector<float> source = everyClass(static_cast<size_t>(count));
        std::vector<float> buffer(static_cast<size_t>(count + std::max(layout.in_at, layout.out_at)), 9.0f);
        std::copy(source.begin(), source.end(), buffer.begin() + layout.in_at);
        sePassSamples(buffer.data() + layout.out_at, buffer.data() + layout.in_at, count);
        const std::vector<float> out(buffer.begin() + layout.out_at, buffer.begin() + layout.out_at + count);
        expect_same_bits(out, source, std::string(layout.name) + ", " + std::to_string(count) + " samples");
    }
}

INSTANTIATE_TEST_SUITE_P(Sdk, PassSamples,
                         ::testing::Values(Layout{"apart", 0, 1024 * 2}, Layout{"in place", 5, 5},
                                           Layout{"output before input", 9, 3}, Layout{"output after input", 3, 9}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == ' ') c = '_';
                             return name;
                         });

TEST(PassSamples, LeavesTheOutputAloneWithNothingToPass) {
    std::vector<float> in(8, 1.0f), out(8, 2.0f);
    sePassSamples(out.data(), in.data(), 0);
    sePassSamples(out.data(), in.data(), -3);
    sePassSamples(out.data(), nullptr, 8);
    sePassSamples(nullptr, in.data(), 8);
    EXPECT_EQ(out, std::vector<float>(8, 2.0f));
}

#if defined(__SSE_MATH__) || defined(_M_X64)
// Where the processor flushes subnormal numbers (a CLAP call, a DAW's
// thread), a subnormal sample becomes a zero of its sign, as it would
// through any arithmetic, and every other sample is kept.
TEST(PassSamples, FlushesSubnormalSamplesWhereArithmeticDoes) {
    constexpr unsigned kFlushModes = 0x8040;
    const std::vector<float> source = everyClass(1024);
    std::vector<float> out(source.size());
    const unsigned before = _mm_getcsr();
    _mm_setcsr(before | kFlushModes);
    sePassSamples(out.data(), source.data(), static_cast<int32_t>(source.size()));
    _mm_setcsr(before);
    for (size_t i = 0; i < source.size(); ++i) {
        const bool subnormal = std::fpclassify(source[i]) == FP_SUBNORMAL;
        const float expected = subnormal ? std::copysign(0.0f, source[i]) : source[i];
        ASSERT_TRUE(same_bits(out[i], expected)) << "sample " << i << ": " << out[i];
    }
}
#endif

}  // namespace
