// The example selector: Output carries Input A or B as Mode says, and
// Current Mode, a value output, follows Mode at its sample.
#include <gtest/gtest.h>

#include "Module.h"
#include "module_driver.h"
#include "test_host.h"

namespace {

struct ModeCase {
    int32_t mode;
    float expected;  // Input A holds 1, Input B holds 2
    int32_t current;
};

class Selects : public ::testing::TestWithParam<ModeCase> {};

// 1 selects B; 0 and every other value A.
TEST_P(Selects, TheInputModeNames) {
    TestHost<Module> h;
    h.host->open();
    std::fill(h.host->buffer(Module::INPUT_A), h.host->buffer(Module::INPUT_A) + 64, 1.0f);
    std::fill(h.host->buffer(Module::INPUT_B), h.host->buffer(Module::INPUT_B) + 64, 2.0f);
    h.host->set_value(Module::MODE, GetParam().mode);
    h.host->run(64);
    for (int32_t i = 0; i < 64; ++i) ASSERT_EQ(h.host->buffer(Module::OUTPUT)[i], GetParam().expected) << i;
    EXPECT_EQ(h.host->value(Module::CURRENT_MODE), GetParam().current);
}

INSTANTIATE_TEST_SUITE_P(Selector, Selects,
                         ::testing::Values(ModeCase{0, 1.0f, 0}, ModeCase{1, 2.0f, 1}, ModeCase{2, 1.0f, 0},
                                           ModeCase{-1, 1.0f, 0}));

// A change of Mode inside a block switches Output and Current Mode at its
// sample (from the default, Input B, to Input A); audio alone never moves
// Current Mode.
TEST(Selector, CurrentModeFollowsModeAtItsSample) {
    TestHost<Module> h;
    h.host->open();
    DriveScript script;
    script.audio[Module::INPUT_A] = std::vector<float>(1000, 1.0f);
    script.audio[Module::INPUT_B] = std::vector<float>(1000, 2.0f);
    script.values = {{300, Module::MODE, 0}};
    script.blocks = {1000};
    const Driven driven = drive(h, script);
    const std::vector<float>& out = driven.outputs.at(Module::OUTPUT);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], i < 300 ? 2.0f : 1.0f) << i;
    EXPECT_EQ(h.host->value(Module::CURRENT_MODE), 0);
}

// Every input steady, Output sleeps after one block size.
TEST(Selector, SleepsWhenItsInputsHoldStill) {
    TestHost<Module> h;
    h.host->open();
    DriveScript script;
    script.samples = 4096;
    for (int32_t slot : {Module::INPUT_A, Module::INPUT_B, Module::MODE}) script.states.push_back({0, slot, STATE_STEADY});
    const Driven driven = drive(h, script);
    EXPECT_TRUE(driven.asleep.back());
}

}  // namespace
