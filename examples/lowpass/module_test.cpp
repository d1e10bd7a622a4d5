// Lowpass: its description, its coefficient, and its output against a
// plain filter written here, bit for bit, through cutoff changes, settling
// and sleep.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "Module.h"
#include "module_driver.h"
#include "sample_bits.h"
#include "test_host.h"

// The tool's plot command, where the tests are built with the tool (in
// the repository that makes the SDK; a project of one's own has no copy).
#if __has_include("render/plot_command.h")
#include "render/plot_command.h"
#define SE_WITH_TOOL_COMMANDS 1
#endif

namespace {

constexpr double kPi = 3.14159265358979323846;

// The filter written plainly, one sample at a time.
struct PlainLowpass {
    float y = 0.0f;
    float step(float x, float a) {
        float next = y + a * (x - y);
        if (std::fabs(x - next) < 0x1p-100f) next = x;  // close enough: rest on the input
        y = std::isfinite(next) ? next : 0.0f;
        return next;
    }
};

float plain_coefficient(double cutoff, double rate) {
    const double w = 2.0 * kPi * cutoff / rate;
    return static_cast<float>(w / (1.0 + w));
}

constexpr int32_t kInput = 0, kCutoff = 1, kOutput = 2;

// Our host with a lowpass, in blocks of 256 samples.
struct Lowpass : TestHost<Module> {
    Lowpass() {
        host->open();
        host->set_block_size(256);
    }

    // Runs `input` from the current clock; `cutoff[i]`, when it differs from
    // the value set before, is set at sample i as a host sets it (the
    // variable, then a state event), and Input's states are told where
    // `input_states` says. Returns Output as the host sees it.
    std::vector<float> render(const std::vector<float>& input, const std::vector<float>& cutoff,
                              const std::vector<std::pair<size_t, state_type>>& input_states) {
        DriveScript script;
        script.audio[kInput] = input;
        for (size_t i = 0; i < cutoff.size(); ++i)
            if (cutoff[i] != cutoff_set) script.values.push_back({i, kCutoff, cutoff_set = cutoff[i]});
        for (const auto& [sample, state] : input_states) script.states.push_back({sample, kInput, state});
        return drive(*this, script).outputs[kOutput];
    }

    float cutoff_set = 1000.0f;  // the description's default, written at open
};

std::vector<float> plain_render(const std::vector<float>& input, const std::vector<float>& cutoff) {
    PlainLowpass filter;
    std::vector<float> output;
    for (size_t i = 0; i < input.size(); ++i) output.push_back(filter.step(input[i], plain_coefficient(cutoff[i], 44100.0)));
    return output;
}

TEST(Lowpass, DescribesAnAudioInputAFloatCutoffAndAnOutput) {
    Lowpass h;
    const std::vector<host::PinDescription> pins = h.host->descriptions();
    ASSERT_EQ(pins.size(), 3u);
    EXPECT_EQ(pins[kInput].datatype, PLUG_AUDIO);
    EXPECT_EQ(pins[kCutoff].name, "Cutoff");
    EXPECT_EQ(pins[kCutoff].datatype, PLUG_FLOAT);
    EXPECT_EQ(pins[kCutoff].default_value, "1000");
    EXPECT_EQ(pins[kCutoff].datatype_extra, "range 1,20000");
    EXPECT_EQ(pins[kOutput].direction, DIR_OUT);
}

struct CoefficientCase {
    float cutoff, rate;
    double as_cutoff, as_rate;  // what the module must take them for
};

TEST(Lowpass, CoefficientHoldsCutoffToItsRangeAndIgnoresANonsenseRate) {
    const CoefficientCase cases[] = {
        {1000.0f, 44100.0f, 1000.0, 44100.0}, {20000.0f, 48000.0f, 20000.0, 48000.0},
        {0.0f, 44100.0f, 1.0, 44100.0},       {-5.0f, 44100.0f, 1.0, 44100.0},
        {1e9f, 96000.0f, 20000.0, 96000.0},   {std::nanf(""), 44100.0f, 1000.0, 44100.0},
        {1000.0f, 0.0f, 1000.0, 44100.0},     {1000.0f, std::nanf(""), 1000.0, 44100.0},
        {1000.0f, -48000.0f, 1000.0, 44100.0}, {1000.0f, std::numeric_limits<float>::infinity(), 1000.0, 44100.0},
    };
    for (const CoefficientCase& c : cases)
        EXPECT_EQ(bits_of(Module::coefficient(c.cutoff, c.rate)), bits_of(plain_coefficient(c.as_cutoff, c.as_rate)))
            << c.cutoff << " Hz at " << c.rate;
    // The one-pole's -3 dB point lies near the cutoff for low cutoffs: a ≈ w.
    EXPECT_NEAR(Module::coefficient(10.0f, 44100.0f), 2 * kPi * 10 / 44100, 1e-5);
}

// Streaming noise with two cutoff changes, then Input held at 0.25 (the
// filter settles and sleeps), a cutoff change while asleep (it wakes, and
// settles again at once), and Input stepping to -0.5 (it wakes and glides).
TEST(Lowpass, MatchesThePlainFilterThroughCutoffChangesSettlingAndSleep) {
    std::vector<float> input = noise(3000, 1);
    input.resize(20000, 0.25f);
    std::fill(input.begin() + 12000, input.end(), -0.5f);
    std::vector<float> cutoff(input.size(), 1000.0f);
    std::fill(cutoff.begin() + 1500, cutoff.end(), 5000.0f);
    std::fill(cutoff.begin() + 2222, cutoff.end(), 300.0f);
    std::fill(cutoff.begin() + 9000, cutoff.end(), 12000.0f);
    Lowpass h;
    int64_t calls_before_step = 0;
    const std::vector<float> first = h.render(std::vector<float>(input.begin(), input.begin() + 12000),
                                              std::vector<float>(cutoff.begin(), cutoff.begin() + 12000),
                                              {{0, STATE_STREAMING}, {3000, STATE_STATIC}});
    EXPECT_TRUE(h.host->sleeping()) << "settled long before sample 12000";
    calls_before_step = h.host->process_calls();
    std::vector<float> output = first;
    const std::vector<float> second = h.render(std::vector<float>(input.begin() + 12000, input.end()),
                                               std::vector<float>(cutoff.begin() + 12000, cutoff.end()),
                                               {{0, STATE_STATIC}});
    output.insert(output.end(), second.begin(), second.end());
    EXPECT_GT(h.host->process_calls(), calls_before_step) << "the step woke it";
    EXPECT_TRUE(h.host->sleeping()) << "and it settled again";
    expect_same_bits(output, plain_render(input, cutoff));
}

TEST(Lowpass, StreamsAfterItsInputStopsUntilItHasSettled) {
    Lowpass h;
    std::vector<float> input = noise(512, 2);
    input.resize(512 + 256, 0.75f);
    h.render(input, std::vector<float>(input.size(), 1000.0f), {{0, STATE_STREAMING}, {512, STATE_STATIC}});
    EXPECT_EQ(h.host->pin_status(kOutput), STATE_STREAMING) << "256 samples after the step Output still moves";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(h.host->record()->process_ptr), seMemberEntry(&Module::sub_process));
    h.render(std::vector<float>(4096, 0.75f), std::vector<float>(4096, 1000.0f), {});
    EXPECT_EQ(h.host->pin_status(kOutput), STATE_STATIC);
    EXPECT_TRUE(h.host->sleeping());
}

// A tail decaying to silence rests on 0 instead of passing through the
// subnormal numbers (slow on many processors); the floating-point
// environment is left alone.
TEST(Lowpass, DecaysToSilenceWithoutSubnormals) {
    for (float cutoff : {1.0f, 20.0f, 1000.0f, 20000.0f}) {
        std::vector<float> input(600000, 0.0f);
        std::fill(input.begin(), input.begin() + 100, 1.0f);
        PlainLowpass filter;
        const float a = Module::coefficient(cutoff, 44100.0f);
        size_t rest = 0;
        for (size_t i = 0; i < input.size(); ++i) {
            const float y = filter.step(input[i], a);
            ASSERT_TRUE(y == 0.0f || std::fabs(y) >= std::numeric_limits<float>::min()) << cutoff << " Hz, sample " << i;
            if (y != 0.0f) rest = i + 1;
        }
        EXPECT_LT(rest, input.size()) << cutoff << " Hz never rests";
        Lowpass h;
        expect_same_bits(h.render(input, std::vector<float>(input.size(), cutoff), {{0, STATE_STREAMING}, {100, STATE_STATIC}}),
                         plain_render(input, std::vector<float>(input.size(), cutoff)));
    }
}

// Opening again and resuming both start from silence.
TEST(Lowpass, OpenAndResumeClearTheMemory) {
    const std::vector<float> input = noise(300, 3);
    const std::vector<float> cutoff(input.size(), 1000.0f);
    const std::vector<float> fresh = plain_render(input, cutoff);
    Lowpass h;
    h.render(noise(500, 4), std::vector<float>(500, 1000.0f), {{0, STATE_STREAMING}});
    h.host->dispatch(MOD_RESUME);
    expect_same_bits(h.render(input, cutoff, {}), fresh);
    h.host->open();
    expect_same_bits(h.render(input, cutoff, {{0, STATE_STREAMING}}), fresh);
}

// A NaN or an infinity passes through; the memory then restarts from 0.
TEST(Lowpass, ANonFiniteSampleDoesNotPoisonTheMemory) {
    std::vector<float> input = noise(100, 5);
    input[40] = std::numeric_limits<float>::infinity();
    input[70] = std::nanf("");
    Lowpass h;
    const std::vector<float> output = h.render(input, std::vector<float>(input.size(), 1000.0f), {{0, STATE_STREAMING}});
    EXPECT_TRUE(std::isinf(output[40]));
    EXPECT_TRUE(std::isnan(output[70]));
    EXPECT_TRUE(std::isfinite(output[41]) && std::isfinite(output[71]));
    expect_same_bits(output, plain_render(input, std::vector<float>(input.size(), 1000.0f)));
}

#if SE_WITH_TOOL_COMMANDS
// A module with memory has no transfer curve: plot says so and draws nothing.
TEST(LowpassFile, PlotRefusesATransferCurve) {
    sehost::render::PlotCommand command;
    command.plugin = SE_MODULE_FILE;
    command.transfer = true;
    command.output = std::string(SE_TEST_PLUGIN_DIR) + "/lowpass-transfer.png";
    std::remove(command.output.c_str());
    std::ostringstream out, err;
    EXPECT_EQ(command.run(out, err), 1);
    EXPECT_NE(err.str().find("the module has memory"), std::string::npos) << err.str();
    EXPECT_EQ(std::fopen(command.output.c_str(), "rb"), nullptr);
}
#endif

}  // namespace
