#include "Module.h"

#include <algorithm>

const SEModuleTexts Module::texts = {"Splitgain V1.0", "SplitgainV1.0", "by Quorvane"};

const SEPinDescription Module::pin_table[] = {
    {"Signal", DIR_IN, PLUG_AUDIO, "0", nullptr},
    {"Pos. Scale", DIR_IN, PLUG_AUDIO, "5", nullptr},
    {"Neg. Scale", DIR_IN, PLUG_AUDIO, "5", nullptr},
    {"Output", DIR_OUT, PLUG_AUDIO, nullptr, nullptr},
};

// Output is as busy as the busiest input. Scales held at zero do not free
// Output from Signal, to the bit: Signal × 0 carries Signal's sign, and an
// infinite or NaN Signal gives NaN. Output is constant only while every
// input is.
state_type Module::outputState() {
    return std::max({getPin(SIGNAL)->getStatus(), getPin(POS_SCALE)->getStatus(), getPin(NEG_SCALE)->getStatus()});
}
