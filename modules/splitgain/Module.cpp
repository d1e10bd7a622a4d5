#include "Module.h"

#include <algorithm>

const SEModuleTexts Module::texts = {"Splitgain V1.0", "SplitgainV1.0", "by Quorvane"};

const SEPinDescription Module::pin_table[] = {
    {"Signal", DIR_IN, PLUG_AUDIO, "0", nullptr},
    {"Pos. Scale", DIR_IN, PLUG_AUDIO, "5", nullptr},
    {"Neg. Scale", DIR_IN, PLUG_AUDIO, "5", nullptr},
    {"Output", DIR_OUT, PLUG_AUDIO, nullptr, nullptr},
};

// Output follows the busiest input, except that two scales both held at
// exactly zero make Signal irrelevant: then only the scales count, and a
// muted module lets everything downstream sleep. (A NaN or infinite Signal
// would still give NaN through a zero scale; audio never carries them.)
state_type Module::outputState() {
    SEPin* pos_scale = getPin(POS_SCALE);
    SEPin* neg_scale = getPin(NEG_SCALE);
    const state_type scales_state = std::max(pos_scale->getStatus(), neg_scale->getStatus());
    if (scales_state != STATE_STREAMING && pos_scale->getValue() == 0.0f && neg_scale->getValue() == 0.0f)
        return scales_state;
    return std::max(getPin(SIGNAL)->getStatus(), scales_state);
}
