// Gain: its description, its arithmetic with Gain as a parameter, and the
// parameter's block of values kept right when Gain or the block changes.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "module_under_test.h"

float reference_output(float input, float gain) { return input * gain; }

namespace {

TEST(Gain, PinTable) {
    expect_pin_table({{"Input", DIR_IN, "0", nullptr},
                      {"Gain", DIR_IN, "1", "range -10,10", PLUG_FLOAT},
                      {"Output", DIR_OUT, nullptr, nullptr}});
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Gain, Arithmetic,
    ::testing::Values(ArithmeticCase{"unity", {0.5f, 1.0f}, {0.5f}},
                      ArithmeticCase{"half", {-0.5f, 0.5f}, {-0.25f}},
                      ArithmeticCase{"zero keeps the sign", {-0.5f, 0.0f}, {-0.0f}},
                      ArithmeticCase{"past the range", {0.5f, 100.0f}, {50.0f}},
                      ArithmeticCase{"NaN gain", {0.5f, kNaN}, {kNaN}},
                      ArithmeticCase{"infinite input, zero gain", {kInf, 0.0f}, {kNaN}}));

constexpr state_type S0 = STATE_STEADY;
constexpr state_type S1 = STATE_STATIC;
constexpr state_type S2 = STATE_STREAMING;

INSTANTIATE_TEST_SUITE_P(
    Gain, StateRule,
    ::testing::Values(StateCase{"all steady", {S0, S0}, 1, {0.5f, 1.0f}, {S0}},
                      StateCase{"input streams", {S2, S0}, 1, {0.5f, 1.0f}, {S2}},
                      StateCase{"gain just changed", {S0, S1}, 1, {0.5f, 1.0f}, {S1}}));

// Gain set between runs, at block sizes below, at and above the parameter's
// buffer, and blocks longer than the block size: every sample is
// Input × the Gain of its block.
TEST(Gain, EveryBlockUsesItsGain) {
    for (int32_t block : {1, 7, 64, 100, 1024}) {
        ModuleHost h;
        h.host->set_block_size(block);
        std::vector<float> input(4096);
        for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<float>(i % 97) / 97.0f - 0.5f;
        std::copy(input.begin(), input.end(), h.input(0));
        h.host->post_pin_state(h.input_slot(0), STATE_STREAMING, 0);
        int32_t done = 0;
        for (float gain : {0.5f, -2.0f, 0.5f, 3.0f}) {
            h.host->set_value(h.input_slot(1), gain);
            h.host->set_sample_clock(h.host->sample_clock());
            h.host->process(done, 300);  // longer than small blocks: the parameter's buffer is run in stretches
            for (int32_t i = done; i < done + 300; ++i)
                ASSERT_EQ(h.output(0)[i], input[static_cast<size_t>(i)] * gain) << "block " << block << " sample " << i;
            done += 300;
        }
    }
}

// A block size of any value (0, negative, far past any buffer) costs no
// more memory than the longest parameter buffer, and blocks still compute.
TEST(Gain, AnyBlockSizeIsSafe) {
    for (int32_t size : {0, -5, 1 << 30, INT32_MAX}) {
        ModuleHost h;
        h.host->dispatch(MOD_SET_BLOCK_SIZE, 0, size);
        h.fill_inputs({0.5f, 2.0f});
        h.host->process(0, 100);
        for (int i = 0; i < 100; ++i) ASSERT_EQ(h.output(0)[i], 1.0f) << "block size " << size;
    }
}

}  // namespace
