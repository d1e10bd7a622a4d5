#include "Module.h"

#include "SESamples.h"

const SEModuleTexts Module::texts = {"Selector", "SE Example Selector", "framework example"};

constexpr SEPinTable<5> Module::pin_table = {
    seAudioIn<&Module::a_buffer>("Input A", 0).symbol("input_a"),
    seAudioIn<&Module::b_buffer>("Input B", 0).symbol("input_b"),
    seValueIn<&Module::mode>("Mode", 1).range(0, 1).symbol("mode"),
    seAudioOut<&Module::output_buffer>("Output").symbol("output").madeByArithmetic(),
    seValueOut<&Module::current_mode>("Current Mode").range(0, 1).symbol("current_mode"),
};

void Module::open() {
    SEAudioModule::open();
    current_mode = selected(mode);
}

// Current Mode follows Mode at the sample the host changes it.
void Module::OnPlugStateChange(SEPin* pin) {
    if (pin != nullptr && pin->getIndex() == MODE) current_mode = selected(mode);
    SEAudioModule::OnPlugStateChange(pin);
}

// The chosen input handed on as arithmetic would (so Output is made by
// arithmetic); it may share its buffer with Output.
void Module::process(int32_t offset, int32_t count) {
    const float* in = current_mode == 1 ? b_buffer : a_buffer;
    float* out = output_buffer;
    if (in == nullptr || out == nullptr || count <= 0) return;
    sePassSamples(out + offset, in + offset, count);
}
