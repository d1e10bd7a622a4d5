#include "Module.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

const SEModuleTexts Module::texts = {"Lowpass", "SE Example Lowpass", "framework example"};

constexpr SEPinTable<3> Module::pin_table = {
    seAudioIn<&Module::input_buffer>("Input", 0).symbol("input"),
    seValueIn<&Module::cutoff>("Cutoff", 1000).range(1, 20000).symbol("cutoff").inUnit(SEPinUnit::hertz).logarithmic(),
    seAudioOut<&Module::output_buffer>("Output").symbol("output"),
};

namespace {

// A difference below this ends the approach: Output takes Input's value.
// Without it a decaying tail would creep through the subnormal numbers,
// which many processors compute a hundred times slower, and this module
// may not switch them off (the floating-point environment is the host's).
// With a at least 2^-21, a × difference stays a normal number.
constexpr float kSnap = 0x1p-100f;

uint32_t bits_of(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace

// Arithmetic alone (no exp or tan, whose last bit differs between C
// runtimes), in double, rounded once: the same coefficient on every
// target. Cutoff is held to its range (NaN: the default), and a rate that
// makes no sense counts as 44100.
float Module::coefficient(float cutoff, float rate) {
    const double hz = std::isnan(cutoff) ? 1000.0 : std::min(std::max(static_cast<double>(cutoff), 1.0), 20000.0);
    const double fs = rate >= 1000.0f && rate <= 1.0e7f ? static_cast<double>(rate) : 44100.0;
    const double w = 2.0 * 3.14159265358979323846 * hz / fs;
    return static_cast<float>(w / (1.0 + w));
}

// Memory is cleared on every open (a second open starts anew) and when the
// host resumes the instance after a pause or a jump.
void Module::open() {
    SEAudioModule::open();
    forget();
}

void Module::Resume() {
    forget();
    streamAgain();  // Output moves from silence to Input again
}

// A new rate changes the coefficient: Output may move again.
void Module::setSampleRate(float rate) {
    SEAudioModule::setSampleRate(rate);
    streamAgain();
}

void Module::forget() { memory = 0.0f; }

// The filter, sample by sample (each output depends on the one before: no
// vector loop). An infinite or NaN sample is passed on, and the memory
// restarts from 0 after it. A whole block whose memory did not change, with
// Input still, has settled: its last value holds from then on.
void Module::process(int32_t offset, int32_t count) {
    const float* in = input_buffer;
    float* out = output_buffer;
    if (in == nullptr || out == nullptr || count <= 0) return;
    const float a = coefficient(cutoff, getSampleRate());
    const float before = memory;
    float y = memory;
    for (int32_t i = offset; i < offset + count; ++i) {
        const float x = in[i];
        float next = y + a * (x - y);
        if (std::fabs(x - next) < kSnap) next = x;
        out[i] = next;
        y = std::fabs(next) <= std::numeric_limits<float>::max() ? next : 0.0f;
    }
    memory = y;
    if (bits_of(memory) == bits_of(before)) outputSettled();
}
