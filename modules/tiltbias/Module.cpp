#include "Module.h"

#include <algorithm>

const SEModuleTexts Module::texts = {"Tiltbias V1.0", "Tiltbias V1.0", "by Quorvane"};

const SEPinDescription Module::pin_table[] = {
    {"Signal", DIR_IN, PLUG_AUDIO, "0", nullptr},
    {"Gain", DIR_IN, PLUG_AUDIO, "5", nullptr},
    {"Shift", DIR_IN, PLUG_AUDIO, "0", "range -10,10"},  // a hint for the host; Shift is never limited
    {"Output", DIR_OUT, PLUG_AUDIO, nullptr, nullptr},
};

// Output is as busy as the busiest input. A Gain held at zero does not
// free Output from Signal, to the bit: Signal × 0 carries Signal's sign
// (which a Shift of -0 lets through) and an infinite or NaN Signal gives
// NaN. Output is constant only while every input is.
state_type Module::outputState() {
    return std::max({getPin(SIGNAL)->getStatus(), getPin(GAIN)->getStatus(), getPin(SHIFT)->getStatus()});
}
