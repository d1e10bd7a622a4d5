#include "Module.h"

#include <algorithm>

const SEModuleTexts Module::texts = {"Splitgain V1.0", "SplitgainV1.0", "by Quorvane"};

constexpr SEPinTable<4> Module::pin_table = {
    seAudioIn<&Module::signal_buffer>("Signal", 0).symbol("signal"),
    seAudioIn<&Module::pos_scale_buffer>("Pos. Scale", 5).symbol("pos_scale").asControl(-10, 10),
    seAudioIn<&Module::neg_scale_buffer>("Neg. Scale", 5).symbol("neg_scale").asControl(-10, 10),
    seAudioOut<&Module::output_buffer>("Output").symbol("output").madeByArithmetic(),
};

// Output is as busy as the busiest input. Scales held at zero do not free
// Output from Signal, to the bit: Signal × 0 carries Signal's sign, and an
// infinite or NaN Signal gives NaN. Output is constant only while every
// input is.
state_type Module::outputState() {
    return std::max({getPin(SIGNAL)->getStatus(), getPin(POS_SCALE)->getStatus(), getPin(NEG_SCALE)->getStatus()});
}
