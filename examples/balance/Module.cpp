#include "Module.h"

#include <algorithm>

const SEModuleTexts Module::texts = {"Balance", "SE Example Balance", "framework example"};

// The formula's inputs and outputs are the audio rows, in table order.
constexpr SEPinTable<5> Module::pin_table = {
    seAudioIn<&Module::left_buffer>("Left", 0).symbol("left"),
    seAudioIn<&Module::right_buffer>("Right", 0).symbol("right"),
    seAudioIn<&Module::balance_buffer>("Balance", 0).range(-1, 1).symbol("balance").asControl(),
    seAudioOut<&Module::left_out_buffer>("Left Out").symbol("left_out"),
    seAudioOut<&Module::right_out_buffer>("Right Out").symbol("right_out"),
};

// Each output is as busy as its own side and Balance: a streaming Right
// leaves Left Out still while Left and Balance are.
state_type Module::outputState(int32_t output) {
    const int32_t side = output == LEFT_OUT ? LEFT : RIGHT;
    return std::max(getPin(side)->getStatus(), getPin(BALANCE)->getStatus());
}
