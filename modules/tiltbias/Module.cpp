#include "Module.h"

#include <algorithm>

const SEModuleTexts Module::texts = {"Tiltbias V1.0", "Tiltbias V1.0", "by Quorvane"};

constexpr SEPinTable<4> Module::pin_table = {
    seAudioIn<&Module::signal_buffer>("Signal", 0).symbol("signal"),
    seAudioIn<&Module::gain_buffer>("Gain", 5).symbol("gain").asControl(-10, 10),
    // Shift's range is a hint for the host; Shift itself is never limited.
    seAudioIn<&Module::shift_buffer>("Shift", 0).range(-10, 10).symbol("shift").asControl(),
    seAudioOut<&Module::output_buffer>("Output").symbol("output").madeByArithmetic(),
};

// Output is as busy as the busiest input. A Gain held at zero does not
// free Output from Signal, to the bit: Signal × 0 carries Signal's sign
// (which a Shift of -0 lets through) and an infinite or NaN Signal gives
// NaN. Output is constant only while every input is.
state_type Module::outputState() {
    return std::max({getPin(SIGNAL)->getStatus(), getPin(GAIN)->getStatus(), getPin(SHIFT)->getStatus()});
}
