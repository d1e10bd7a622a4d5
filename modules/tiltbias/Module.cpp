#include "Module.h"

#include <algorithm>

const SEModuleTexts Module::texts = {"Tiltbias V1.0", "Tiltbias V1.0", "by Quorvane"};

const SEPinDescription Module::pin_table[] = {
    {"Signal", DIR_IN, PLUG_AUDIO, "0", nullptr},
    {"Gain", DIR_IN, PLUG_AUDIO, "5", nullptr},
    {"Shift", DIR_IN, PLUG_AUDIO, "0", "range -10,10"},  // a hint for the host; Shift is never limited
    {"Output", DIR_OUT, PLUG_AUDIO, nullptr, nullptr},
};

// Output follows the busiest input, except that a Gain held at exactly zero
// makes Signal irrelevant: then only Gain and Shift count, and a muted
// module lets everything downstream sleep. (A NaN or infinite Signal would
// still give NaN through a zero Gain; audio never carries them.)
state_type Module::outputState() {
    SEPin* gain = getPin(GAIN);
    const state_type shift_state = getPin(SHIFT)->getStatus();
    if (gain->getStatus() != STATE_STREAMING && gain->getValue() == 0.0f)
        return std::max(gain->getStatus(), shift_state);
    return std::max({getPin(SIGNAL)->getStatus(), gain->getStatus(), shift_state});
}
