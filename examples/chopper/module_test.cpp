// Chopper: its output against a plain chopper written here, bit for bit,
// whatever block size the host runs: the gate switches on its sample.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "Module.h"
#include "module_driver.h"
#include "sample_bits.h"
#include "test_host.h"

namespace {

constexpr int32_t kSignal = 0, kPeriod = 1, kOutput = 2, kGate = 3;

// The chopper written plainly: the gate starts open and switches every
// `period` samples, counted from the last switch (a new period too).
struct PlainChopper {
    int32_t period;
    bool open = true;
    int32_t since_switch = 0;
    explicit PlainChopper(int32_t p) : period(p) {}
    float step(float x) {
        if (since_switch >= period) {
            open = !open;
            since_switch = 0;
        }
        ++since_switch;
        return open ? x : 0.0f;
    }
};

// Our host with a chopper, Signal streaming, run in blocks of `block`
// samples; Period is set to `later_period` (if any) before sample `change_at`.
std::vector<float> chop(const std::vector<float>& signal, int32_t block, int32_t period, int32_t later_period = 0,
                        size_t change_at = 0) {
    host::InstanceOptions options;
    options.buffer_samples = block;
    TestHost<Module> h(options);
    h.host->set_block_size(block);
    h.host->open();
    h.host->set_value(kPeriod, period);
    h.host->post_pin_state(kSignal, STATE_STREAMING, h.host->sample_clock());
    DriveScript script;
    script.audio[kSignal] = signal;
    script.blocks = {block};
    if (later_period != 0) script.values.push_back({change_at, kPeriod, static_cast<double>(later_period)});
    return drive(h, script).outputs[kOutput];
}

TEST(Chopper, DescribesSignalPeriodOutputGate) {
    TestHost<Module> h;
    const std::vector<host::PinDescription> pins = h.host->descriptions();
    ASSERT_EQ(pins.size(), 4u);
    EXPECT_EQ(pins[kSignal].name, "Signal");
    EXPECT_EQ(pins[kPeriod].name, "Period");
    EXPECT_EQ(pins[kPeriod].datatype, PLUG_INT);
    EXPECT_EQ(pins[kPeriod].default_value, "4800");
    EXPECT_EQ(pins[kOutput].name, "Output");
    EXPECT_EQ(pins[kGate].name, "Gate");
    EXPECT_EQ(pins[kGate].direction, DIR_OUT);
    EXPECT_EQ(pins[kGate].datatype, PLUG_INT);
}

// A switch lands on its sample whether it falls inside a block, on a
// block's first sample, or in a block of one sample.
TEST(Chopper, SwitchesOnTheSampleWhateverTheBlockSize) {
    const std::vector<float> signal = noise(3000, 1);
    for (int32_t period : {1, 2, 100, 256, 1000}) {
        PlainChopper plain(period);
        std::vector<float> expected;
        for (float x : signal) expected.push_back(plain.step(x));
        for (int32_t block : {1, 7, 64, 256, 1000}) {
            SCOPED_TRACE(testing::Message() << "period " << period << ", block " << block);
            expect_same_bits(chop(signal, block, period), expected, "output");
        }
    }
}

// A new Period counts from the last switch: shorter, the next switch comes
// sooner (or at once, where last switch + Period is past); longer, later.
TEST(Chopper, CountsANewPeriodFromTheLastSwitch) {
    const std::vector<float> signal = noise(2000, 2);
    struct Change {
        int32_t from, to;
        size_t at;
    };
    for (const Change& c : {Change{300, 70, 450}, Change{300, 100, 750}, Change{300, 1000, 450}, Change{5, 3, 12}}) {
        PlainChopper plain(c.from);
        std::vector<float> expected;
        for (size_t i = 0; i < signal.size(); ++i) {
            if (i == c.at) plain.period = c.to;
            expected.push_back(plain.step(signal[i]));
        }
        for (int32_t block : {1, 64, 1000}) {
            SCOPED_TRACE(testing::Message() << c.from << " to " << c.to << " at " << c.at << ", block " << block);
            expect_same_bits(chop(signal, block, c.from, c.to, c.at), expected, "output");
        }
    }
}

// A Period below 1 switches on every sample; silence is +0 whatever Signal holds.
TEST(Chopper, SwitchesEverySampleBelowOneAndSilencesEveryValue) {
    EXPECT_EQ(Module::periodSamples(0), 1);
    EXPECT_EQ(Module::periodSamples(-5), 1);
    EXPECT_EQ(Module::periodSamples(std::numeric_limits<int32_t>::min()), 1);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const std::vector<float> signal = {nan, nan, inf, -inf, -0.0f, 1.0f};
    const std::vector<float> output = chop(signal, 64, 0);
    const std::vector<uint32_t> expected = {bits_of(nan), 0, bits_of(inf), 0, bits_of(-0.0f), 0};
    for (size_t i = 0; i < signal.size(); ++i) EXPECT_EQ(bits_of(output[i]), expected[i]) << "sample " << i;
}

// After a Resume the gate is open again with the first switch one Period
// away; the switch asked for before the Resume changes nothing.
TEST(Chopper, StartsAnewOnResume) {
    host::InstanceOptions options;
    options.buffer_samples = 1000;
    TestHost<Module> h(options);
    h.host->open();
    h.host->set_value(kPeriod, 100);
    h.host->post_pin_state(kSignal, STATE_STREAMING, 0);
    std::fill(h.host->buffer(kSignal), h.host->buffer(kSignal) + 1000, 1.0f);
    h.host->run(150);  // the gate shut at 100; the next switch is asked for at 200
    EXPECT_EQ(h.host->value(kGate), 0.0);
    h.host->dispatch(MOD_RESUME);
    EXPECT_EQ(h.host->value(kGate), 1.0);
    h.host->run(400);  // from clock 150: open until 250, shut until 350, open until 450
    const float* out = h.host->buffer(kOutput);
    for (int32_t i = 0; i < 400; ++i) {
        const bool open = i < 100 || (i >= 200 && i < 300);
        ASSERT_EQ(out[i], open ? 1.0f : 0.0f) << "sample " << i << " after the resume";
    }
}

}  // namespace
