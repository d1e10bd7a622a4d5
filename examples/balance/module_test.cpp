// Balance: its description, its arithmetic and its state per output.
#include <gtest/gtest.h>

#include <limits>

#include "module_under_test.h"

// Holds Balance to results written by hand: its pin table, then output values for given inputs,
// then output states for given input states. The function here works the formula out a second time
// without calling BalanceFormula, so a change to the formula has to be made in both. It stands
// outside the unnamed namespace and so has external linkage.
std::array<float, 2> reference_output(float left, float right, float balance) {
    float left_gain = 1.0f, right_gain = 1.0f;
    // Strict comparisons leave both gains at 1 for 0, -0 and NaN. At 0.75 the gain is 0.25 and a
    // Left of 0.5 gives 0.125; at 3 it is -2 and gives -1.
    if (balance > 0) left_gain = 1.0f - balance;
    if (balance < 0) right_gain = 1.0f + balance;
    // The product is taken even at gain 0, so -0.5 gives -0 and an infinite side gives NaN.
    return {left * left_gain, right * right_gain};
}

namespace {

TEST(Balance, PinTable) {
    expect_pin_table({{"Left", DIR_IN, "0", nullptr},
                      {"Right", DIR_IN, "0", nullptr},
                      {"Balance", DIR_IN, "0", "range -1,1"},
                      {"Left Out", DIR_OUT, nullptr, nullptr},
                      {"Right Out", DIR_OUT, nullptr, nullptr}});
}

constexpr float kInf = std::numeric_limits<float>::infinity();
// NaN equals nothing, itself included, so a row expecting it cannot be checked with ==.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Left, Right, Balance -> Left Out, Right Out.
INSTANTIATE_TEST_SUITE_P(
    Balance, Arithmetic,
    ::testing::Values(ArithmeticCase{"centre passes both", {0.5f, -0.25f, 0.0f}, {0.5f, -0.25f}},
                      ArithmeticCase{"negative zero is the centre", {0.5f, -0.25f, -0.0f}, {0.5f, -0.25f}},
                      ArithmeticCase{"right fades Left", {0.5f, -0.25f, 0.75f}, {0.125f, -0.25f}},
                      ArithmeticCase{"left fades Right", {0.5f, -0.25f, -0.75f}, {0.5f, -0.0625f}},
                      ArithmeticCase{"hard right mutes Left with its sign", {-0.5f, 1.0f, 1.0f}, {-0.0f, 1.0f}},
                      ArithmeticCase{"past the range turns the side over", {0.5f, 1.0f, 3.0f}, {-1.0f, 1.0f}},
                      ArithmeticCase{"NaN balance passes both", {0.5f, 1.0f, kNaN}, {0.5f, 1.0f}},
                      ArithmeticCase{"infinite balance", {0.5f, 1.0f, -kInf}, {0.5f, -kInf}},
                      ArithmeticCase{"infinite side muted", {kInf, 1.0f, 1.0f}, {kNaN, 1.0f}}));

// outputState takes the larger of two states, so the rows below need S0 to be the lowest.
constexpr state_type S0 = STATE_STEADY;
constexpr state_type S1 = STATE_STATIC;
constexpr state_type S2 = STATE_STREAMING;

// States of Left, Right, Balance; the input told last; the inputs' values;
// the states of Left Out and Right Out.
INSTANTIATE_TEST_SUITE_P(
    Balance, StateRule,
    ::testing::Values(StateCase{"all steady", {S0, S0, S0}, 2, {0.5f, 0.5f, 0.0f}, {S0, S0}},
                      StateCase{"left streams alone", {S2, S0, S0}, 2, {0.5f, 0.5f, 0.0f}, {S2, S0}},
                      StateCase{"right streams alone", {S0, S2, S0}, 0, {0.5f, 0.5f, 0.0f}, {S0, S2}},
                      StateCase{"balance streams into both", {S0, S0, S2}, 0, {0.5f, 0.5f, 0.0f}, {S2, S2}},
                      StateCase{"balance just changed", {S0, S0, S1}, 2, {0.5f, 0.5f, 0.0f}, {S1, S1}},
                      StateCase{"right just changed, left streams", {S2, S1, S0}, 1, {0.5f, 0.5f, 0.0f}, {S2, S1}}));

}  // namespace
