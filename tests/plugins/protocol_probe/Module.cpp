#include "Module.h"

const SEModuleTexts Module::texts = {"Protocol probe", "SE Test Protocol Probe", "test module"};

constexpr SEPinRow Module::pin_table[] = {
    seAudioIn<&Module::input_buffer>("Input", 0).asControl(),
    seValueIn<&Module::inf_value>("Inf").defaultText("inf"),
    seValueIn<&Module::hex_value>("Hex").defaultText("0x10"),
    seValueIn<&Module::spaced_value>("Spaced").defaultText(" 2"),
    seAudioOut<&Module::output_buffer>("Output"),
    seAudioIn<&Module::extra_buffer>("Extra", 0).autoDuplicate(),
    seGuiPin(PLUG_FLOAT, DIR_IN, "Label"),
};

void Module::open() {
    SEAudioModule::open();
    code = 0.0f;
    RunDelayed(10, &Module::eventA);
}

void Module::process(int32_t offset, int32_t count) {
    if (input_buffer == nullptr || extra_buffer == nullptr || output_buffer == nullptr) return;
    const float values = inf_value + hex_value + spaced_value + code;
    for (int32_t i = offset; i < offset + count; ++i) output_buffer[i] = input_buffer[i] + extra_buffer[i] + values;
}

void Module::eventA() {
    code = code * 4 + 1;
    RunDelayed(SampleClock(), &Module::eventB);
    RunDelayed(SampleClock() - 5, &Module::eventC);
}
void Module::eventB() { code = code * 4 + 2; }
void Module::eventC() { code = code * 4 + 3; }
