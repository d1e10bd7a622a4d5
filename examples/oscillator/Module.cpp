#include "Module.h"

#include <algorithm>
#include <cmath>

const SEModuleTexts Module::texts = {"Oscillator", "SE Example Oscillator", "framework example"};

constexpr SEPinTable<2> Module::pin_table = {
    seValueIn<&Module::frequency>("Frequency", 440).range(1, 20000).symbol("frequency").inUnit(SEPinUnit::hertz).logarithmic(),
    seAudioOut<&Module::output_buffer>("Output").symbol("output").madeByArithmetic(),
};

// Every open, and a resume after a pause or a jump, start a new cycle.
void Module::open() {
    SEAudioModule::open();
    phase = 0.0;
}

void Module::Resume() { phase = 0.0; }

// Frequency is held to its range (NaN: the default), and a rate that makes
// no sense counts as 44100. Arithmetic alone, in double: the same step on
// every target.
double Module::increment(float frequency, float rate) {
    const double hz = std::isnan(frequency) ? 440.0 : std::min(std::max(static_cast<double>(frequency), 1.0), 20000.0);
    const double fs = rate >= 1000.0f && rate <= 1.0e7f ? static_cast<double>(rate) : 44100.0;
    return hz / fs;
}

void Module::process(int32_t offset, int32_t count) {
    float* out = output_buffer;
    if (out == nullptr || count <= 0) return;
    const double step = increment(frequency, getSampleRate());
    double p = phase;
    for (int32_t i = offset; i < offset + count; ++i) {
        out[i] = static_cast<float>(2.0 * p - 1.0);
        p += step;
        if (p >= 1.0) p -= 1.0;
    }
    phase = p;
}
