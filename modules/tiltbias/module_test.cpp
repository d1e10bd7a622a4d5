// Tiltbias: its description, its arithmetic and its state rule.
#include <gtest/gtest.h>

#include <limits>

#include "SEModuleMain.h"
#include "module_under_test.h"

// Works the expected output out apart from TiltbiasFormula::apply, one rounding per line, so a
// kernel that fuses or narrows early differs in the last bits. With signal and gain both 1 + 2^-12
// and shift -1, the product is 1 + 2^-11 + 2^-24 and the result 2^-11 + 2^-24.
float reference_output(float signal, float gain, float shift) {
    // Two 24-bit significands need at most 48 bits and a double holds 53. The range suffices too:
    // 3.0e38 × 3.0e38 is about 9e76, still finite here.
    const double product = static_cast<double>(signal) * static_cast<double>(gain);  // exact
    const double sum = product + static_cast<double>(shift);                           // rounded to double
    // Overflow and subnormal rounding happen only at this step: 9e76 becomes infinity, and 1.5
    // times the smallest subnormal is a tie that goes to the even neighbour, 2 times.
    return static_cast<float>(sum);                                                    // rounded once to float
}

namespace {

TEST(Tiltbias, DescribesItself) {
    // Cleared first, so a text the module fails to write stays null and fails its check.
    SEModuleProperties properties{};
    // Stops the test on failure, since the checks below read what this call fills in.
    ASSERT_EQ(getModuleProperties(0, &properties), 1);
    EXPECT_STREQ(properties.name, "Tiltbias V1.0");
    // Compares addresses, not characters: equal texts stored apart would fail.
    EXPECT_EQ(properties.id, properties.name);  // one text serves both
    EXPECT_STREQ(properties.about, "by Quorvane");
}

TEST(Tiltbias, PinTable) {
    // Rows follow the order of Module::Pin. Gain's control limits must not show up as range text;
    // only Shift carries one.
    expect_pin_table({{"Signal", DIR_IN, "0", nullptr},
                      {"Gain", DIR_IN, "5", nullptr},
                      {"Shift", DIR_IN, "0", "range -10,10"},
                      {"Output", DIR_OUT, nullptr, nullptr}});
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Also serves as the smallest nonzero Gain in the state cases.
constexpr float kMinSub = std::numeric_limits<float>::denorm_min();

// Signal, Gain, Shift -> Output.
INSTANTIATE_TEST_SUITE_P(
    Tiltbias, Arithmetic,
    ::testing::Values(
        // Rounding the product to float first would give 2^-11 exactly.
        ArithmeticCase{"double rounding trap", {1.000244140625f, 1.000244140625f, -1.0f}, 0.000488340854644775390625f},
        ArithmeticCase{"shift outside its range text", {1.0f, 1.0f, 25.0f}, 26.0f},
        ArithmeticCase{"negative shift", {2.0f, 3.0f, -10.5f}, -4.5f},
        ArithmeticCase{"positive zero", {0.0f, 5.0f, 0.0f}, 0.0f},
        ArithmeticCase{"negative zero sum", {-0.0f, 5.0f, -0.0f}, -0.0f},
        ArithmeticCase{"zeros of both signs", {-0.0f, 5.0f, 0.0f}, 0.0f},
        ArithmeticCase{"NaN signal", {kNaN, 5.0f, 0.0f}, kNaN},
        ArithmeticCase{"infinity times zero", {kInf, 0.0f, 1.0f}, kNaN},
        ArithmeticCase{"infinity minus infinity", {kInf, 1.0f, -kInf}, kNaN},
        ArithmeticCase{"infinity", {-kInf, 2.0f, 1.0f}, -kInf},
        ArithmeticCase{"overflow to infinity", {3.0e38f, 3.0e38f, 0.0f}, kInf},
        ArithmeticCase{"subnormal kept", {kMinSub, 1.0f, 0.0f}, kMinSub},
        ArithmeticCase{"subnormal product rounds to even", {3 * kMinSub, 0.5f, 0.0f}, 2 * kMinSub},
        ArithmeticCase{"subnormal sum", {kMinSub, -1.0f, 3 * kMinSub}, 2 * kMinSub}));

constexpr state_type S0 = STATE_STEADY;
// Counts only while its input is the one told last: with Signal static, Output is static if Signal
// was told last, but steady if Shift was.
constexpr state_type S1 = STATE_STATIC;
// Unlike S1, it lasts when another input is told later.
constexpr state_type S2 = STATE_STREAMING;

// States of Signal, Gain, Shift; the input told last; the inputs' values.
INSTANTIATE_TEST_SUITE_P(
    Tiltbias, StateRule,
    ::testing::Values(StateCase{"all steady", {S0, S0, S0}, 2, {0.5f, 5.0f, 0.25f}, {S0}},
                      StateCase{"signal streams", {S2, S0, S0}, 2, {0.5f, 5.0f, 0.25f}, {S2}},
                      StateCase{"shift streams", {S0, S0, S2}, 0, {0.5f, 5.0f, 0.25f}, {S2}},
                      StateCase{"signal just changed", {S1, S0, S0}, 0, {0.5f, 5.0f, 0.25f}, {S1}},
                      StateCase{"a static report falls back", {S1, S0, S0}, 2, {0.5f, 5.0f, 0.25f}, {S0}},
                      // Signal's sign and infinities reach Output through a zero Gain.
                      StateCase{"zero gain keeps a streaming signal", {S2, S0, S0}, 2, {0.5f, 0.0f, 0.25f}, {S2}},
                      StateCase{"negative zero gain too", {S2, S0, S0}, 2, {0.5f, -0.0f, -0.0f}, {S2}},
                      StateCase{"zero gain keeps a streaming shift", {S0, S0, S2}, 0, {0.5f, 0.0f, 0.25f}, {S2}},
                      StateCase{"zero gain that just changed", {S0, S1, S0}, 1, {0.5f, 0.0f, 0.25f}, {S1}},
                      StateCase{"streaming gain at zero counts", {S2, S2, S0}, 2, {0.5f, 0.0f, 0.25f}, {S2}},
                      StateCase{"tiny gain does not mute", {S2, S0, S0}, 2, {0.5f, kMinSub, 0.25f}, {S2}}));

}  // namespace
