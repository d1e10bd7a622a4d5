// The example mixer: an auto-duplicating input, a sum in slot order, and
// the busiest input's state on Output.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <limits>

#include "Module.h"
#include "sample_bits.h"
#include "test_host.h"

namespace {

// Our host with a mixer opened on `slots` slots: Output and slots - 1 inputs.
struct Mixer : TestHost<Module> {
    // options() is static because it runs while the base is still being constructed, before this
    // object has any members to use. The slot count has to be settled there, ahead of open().
    explicit Mixer(int32_t slots) : TestHost(options(slots)) { host->open(); }
    static host::InstanceOptions options(int32_t slots) {
        host::InstanceOptions o;
        o.pin_count = slots;
        o.buffer_samples = 600;  // more than one of the mixer's chunks
        return o;
    }
    // Input k (0-based) holds `values[k]` in every sample.
    void fill(const std::vector<float>& values) {
        // Slot 0 is Output, so input k sits in slot 1 + k. The caller must give no more values
        // than the mixer has inputs.
        for (size_t k = 0; k < values.size(); ++k)
            std::fill(host->buffer(1 + k), host->buffer(1 + k) + host->buffer_samples(), values[k]);
    }
};

// The flags are compared whole, so the pin table's fixedCopies(4) must not show up as a further
// flag on Input.
TEST(Mixer, DescribesOutputThenOneAutoDuplicatingInput) {
    Mixer m(2);
    const std::vector<host::PinDescription> pins = m.host->descriptions();
    ASSERT_EQ(pins.size(), 2u);
    EXPECT_EQ(pins[0].name, "Output");
    EXPECT_EQ(pins[0].direction, DIR_OUT);
    EXPECT_EQ(pins[0].flags, 0);
    EXPECT_EQ(pins[1].name, "Input");
    EXPECT_EQ(pins[1].direction, DIR_IN);
    EXPECT_EQ(pins[1].flags, PIN_FLAG_AUTO_DUPLICATE);
}

// A test name from a case's name: letters and digits kept, the rest '_'.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    std::string name = info.param.name;
    // GoogleTest accepts only letters, digits and underscores here, and names within a suite must
    // be unique, so two cases may not differ in punctuation alone. The cast matters because
    // isalnum is undefined for negative char values.
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

constexpr float kInf = std::numeric_limits<float>::infinity();

struct SumCase {
    const char* name;
    std::vector<float> inputs;
    float expected;
};

class MixerSum : public ::testing::TestWithParam<SumCase> {};

TEST_P(MixerSum, AddsTheInputsInSlotOrder) {
    const SumCase& c = GetParam();
    Mixer m(1 + static_cast<int32_t>(c.inputs.size()));
    m.fill(c.inputs);
    // No case expects 9, so a sample left unwritten inside the range shows up as clearly as one
    // written outside it.
    std::fill(m.host->buffer(0), m.host->buffer(0) + 600, 9.0f);
    m.host->process(7, 590);  // two chunks and a tail, at an offset
    for (int32_t i = 0; i < 600; ++i) {
        // 590 samples from 7 end at 596, made as chunks of 256, 256 and 78.
        const bool inside = i >= 7 && i < 597;
        const float got = m.host->buffer(0)[i];
        if (!inside) {
            ASSERT_EQ(got, 9.0f) << i;
        } else if (c.expected != c.expected) {
            // Only a NaN differs from itself; its sign and payload are left open.
            ASSERT_NE(got, got) << i;
        } else {
            // Bits tell -0 from +0, which == would not: a sum started from +0 would turn a lone -0
            // input into +0.
            ASSERT_EQ(bits_of(got), bits_of(c.expected)) << i;
        }
    }
}

// In the rounding case 1 + 2^-24 is a tie that rounds to even, back to 1, both times. A sum kept
// in double and rounded once at the end would give 1 + 2^-23 instead.
INSTANTIATE_TEST_SUITE_P(
    Mixer, MixerSum,
    ::testing::Values(SumCase{"no input", {}, 0.0f}, SumCase{"one input passes", {-0.0f}, -0.0f},
                      SumCase{"two inputs", {0.25f, 0.5f}, 0.75f},
                      // Left to right: (1e8 - 1e8) + 1 = 1, where 1e8 + (-1e8 + 1) would give 0.
                      SumCase{"order of the sum", {1e8f, -1e8f, 1.0f}, 1.0f},
                      SumCase{"rounded at every step", {1.0f, 0x1p-24f, 0x1p-24f}, 1.0f},
                      SumCase{"six inputs", {1, 2, 3, 4, 5, 6}, 21.0f},
                      SumCase{"infinities cancel to NaN", {kInf, -kInf}, std::numeric_limits<float>::quiet_NaN()}),
    case_name<SumCase>);

TEST(Mixer, OutputMayShareItsBufferWithAnInput) {
    Mixer m(4);
    m.fill({1.0f, 2.0f, 4.0f});
    // Output's variable pointed at the second input's buffer.
    SEPinProperties output{};
    // The pin's properties give the address of the module's own buffer pointer, so writing through
    // it redirects Output.
    m.host->dispatch(MOD_GET_PIN_PROPERTIES, 0, 0, &output);
    *static_cast<float**>(output.variable_address) = m.host->buffer(2);
    m.host->process(0, 600);
    // 1 + 2 + 4 = 7. Summing straight into the shared buffer would overwrite the 2 with the first
    // input's 1 and end at 6.
    for (int32_t i = 0; i < 600; ++i) ASSERT_EQ(m.host->buffer(2)[i], 7.0f) << i;
}

TEST(Mixer, DoesNothingForCountsBelowOne) {
    Mixer m(3);
    m.fill({1.0f, 2.0f});
    // The inputs are non-zero, so a sample written by mistake would read 3 instead of 0.
    for (int32_t count : {0, -1}) m.host->process(0, count);
    EXPECT_EQ(m.host->buffer(0)[0], 0.0f);
}

constexpr state_type S0 = STATE_STEADY;
constexpr state_type S1 = STATE_STATIC;
constexpr state_type S2 = STATE_STREAMING;

struct StateCase {
    const char* name;
    std::vector<state_type> inputs;  // delivered in slot order
    state_type expected;
};

class MixerState : public ::testing::TestWithParam<StateCase> {};

// States arrive one at a time, and only the result after the last one is checked, so the order
// within a case matters.
TEST_P(MixerState, OutputFollowsTheBusiestInput) {
    const StateCase& c = GetParam();
    Mixer m(1 + static_cast<int32_t>(c.inputs.size()));
    for (size_t k = 0; k < c.inputs.size(); ++k)
        m.host->deliver(SeEvent(0, EVT_PIN_STATUS, c.inputs[k], 0, reinterpret_cast<void*>(intptr_t(1 + k))));
    EXPECT_EQ(m.host->pin_status(0), c.expected);
    const uintptr_t routine = reinterpret_cast<uintptr_t>(m.host->record()->process_ptr);
    // Steady and static outputs both run the static routine; only streaming selects sub_process.
    EXPECT_EQ(routine, seMemberEntry(c.expected == S2 ? &Module::sub_process : &Module::sub_process_static));
}

INSTANTIATE_TEST_SUITE_P(
    Mixer, MixerState,
    ::testing::Values(StateCase{"all steady", {S0, S0, S0}, S0}, StateCase{"a duplicated input streams", {S0, S0, S2}, S2},
                      StateCase{"the first input streams", {S2, S0, S0}, S2},
                      StateCase{"the one told last just changed", {S0, S0, S1}, S1},
                      StateCase{"a static report falls back", {S1, S0, S0}, S0}),
    case_name<StateCase>);

TEST(Mixer, SleepsOnceEveryInputIsSteady) {
    Mixer m(3);
    m.host->set_block_size(64);
    for (int32_t slot : {1, 2}) m.host->post_pin_state(slot, STATE_STEADY, 0);
    m.host->run(64);
    EXPECT_TRUE(m.host->sleeping());
    // Clock 64 is the first sample of the second run, and a single streaming input is enough to
    // wake the module.
    m.host->post_pin_state(2, STATE_STREAMING, 64);
    m.host->run(64);
    EXPECT_FALSE(m.host->sleeping());
}

}  // namespace
