#include "Module.h"

#include <algorithm>

const SEModuleTexts Module::texts = {"Sum and Difference", "SE Test Sum Difference", "test module"};

const SEPinDescription Module::pin_table[] = {
    {"A", DIR_IN, PLUG_AUDIO, "0", nullptr},
    {"B", DIR_IN, PLUG_AUDIO, "0", nullptr},
    {"Sum", DIR_OUT, PLUG_AUDIO, nullptr, nullptr},
    {"Difference", DIR_OUT, PLUG_AUDIO, nullptr, nullptr},
};

bool Module::getPinProperties(int32_t index, SEPinProperties* properties) {
    if (index != SCALE) return SEAudioModule::getPinProperties(index, properties);
    properties->variable_address = &scale;
    properties->direction = DIR_IN;
    properties->datatype = PLUG_FLOAT;
    properties->name = "Scale";
    properties->default_value = "1";
    return true;
}

void Module::process(int32_t offset, int32_t count) {
    const float* a = buffers[A];
    const float* b = buffers[B];
    float* sum = buffers[OUTPUT];
    float* difference = buffers[DIFF];
    if (a == nullptr || b == nullptr || sum == nullptr || difference == nullptr) return;
    for (int32_t i = offset; i < offset + count; ++i) {
        const float x = a[i], y = b[i];  // read first: an output may share an input's buffer
        sum[i] = (x + y) * scale;
        difference[i] = (x - y) * scale;
    }
}

state_type Module::outputState() {
    const state_type scale_state = getPin(SCALE) != nullptr ? getPin(SCALE)->getStatus() : STATE_STEADY;
    return std::max({getPin(A)->getStatus(), getPin(B)->getStatus(), scale_state});
}
