// The example oscillator: a sawtooth at Frequency, a generator that says it
// streams from open on and never asks to sleep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Module.h"
#include "module_driver.h"
#include "sample_bits.h"
#include "test_host.h"

namespace {

constexpr int32_t kOutput = 1;

// The output of an oscillator opened at `rate`, Frequency `frequency`, run in `blocks`.
std::vector<float> run_oscillator(float frequency, float rate, size_t samples, std::vector<int32_t> blocks = {256}) {
    host::InstanceOptions options;
    options.buffer_samples = 4096;
    TestHost<Module> h(options);
    h.host->set_sample_rate(rate);
    h.host->open();
    DriveScript script;
    script.samples = samples;
    script.values = {{0, 0, frequency}};
    script.blocks = blocks;
    return drive(h, script).outputs[kOutput];
}

struct CycleCase {
    const char* name;
    float frequency;
    float rate;
    std::vector<float> expected;  // the first samples
};

class Cycle : public ::testing::TestWithParam<CycleCase> {};

// Steps that binary fractions hold exactly, and Frequency held to its range.
TEST_P(Cycle, RisesFromMinusOneOncePerCycle) {
    const CycleCase& c = GetParam();
    const std::vector<float> out = run_oscillator(c.frequency, c.rate, c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_TRUE(same_bits(out[i], c.expected[i])) << i << ": " << out[i];
}

INSTANTIATE_TEST_SUITE_P(
    Oscillator, Cycle,
    ::testing::Values(CycleCase{"quarter", 12000, 48000, {-1, -0.5f, 0, 0.5f, -1, -0.5f}},
                      CycleCase{"eighth", 6000, 48000, {-1, -0.75f, -0.5f, -0.25f, 0, 0.25f, 0.5f, 0.75f, -1}},
                      CycleCase{"above range: 20000 Hz", 1e9f, 80000, {-1, -0.5f, 0, 0.5f, -1}},
                      CycleCase{"a rate that makes no sense counts as 44100", 11025, 0, {-1, -0.5f, 0, 0.5f, -1}}),
    [](const ::testing::TestParamInfo<CycleCase>& info) {
        std::string name;
        for (const char* p = info.param.name; *p != '\0'; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// Not a number is the default, 440 Hz; below the range, 1 Hz.
TEST(Oscillator, HoldsFrequencyToItsRange) {
    EXPECT_EQ(Module::increment(std::numeric_limits<float>::quiet_NaN(), 44100), 440.0 / 44100);
    EXPECT_EQ(Module::increment(0, 48000), 1.0 / 48000);
    EXPECT_EQ(Module::increment(-5e9f, 48000), 1.0 / 48000);
}

// The phase runs on across blocks: any block schedule gives the same bits.
TEST(Oscillator, ContinuesAcrossBlocks) {
    const std::vector<float> whole = run_oscillator(440, 44100, 5000, {4096});
    const std::vector<float> pieces = run_oscillator(440, 44100, 5000, {1, 7, 333, 64});
    ASSERT_EQ(whole.size(), pieces.size());
    for (size_t i = 0; i < whole.size(); ++i) ASSERT_TRUE(same_bits(whole[i], pieces[i])) << i;
}

// Output is STATE_STREAMING from open on, before any input reports; every
// input steady, it keeps running and never asks to sleep.
TEST(Oscillator, StreamsFromOpenAndNeverSleeps) {
    TestHost<Module> h;
    h.host->open();
    EXPECT_EQ(h.host->pin_status(kOutput), STATE_STREAMING);
    EXPECT_EQ(h.count(HOST_SET_PIN_STATUS), 1);
    DriveScript script;
    script.samples = 20000;
    script.states = {{0, 0, STATE_STEADY}};
    const Driven driven = drive(h, script);
    EXPECT_EQ(h.host->pin_status(kOutput), STATE_STREAMING);
    EXPECT_EQ(std::count(driven.asleep.begin(), driven.asleep.end(), true), 0);
}

}  // namespace
