#include "Module.h"

const SEModuleTexts Module::texts = {"Protocol probe", "SE Test Protocol Probe", "test module"};

constexpr SEPinTable<6> Module::pin_table = {
    seAudioIn<&Module::input_buffer>("Input", 0).asControl(),
    seValueIn<&Module::inf_value>("Inf").defaultText("inf"),
    seValueIn<&Module::hex_value>("Hex").defaultText("0x10"),
    seValueIn<&Module::spaced_value>("Spaced").defaultText(" 2"),
    seAudioOut<&Module::output_buffer>("Output"),
    seAudioIn<&Module::extra_buffer>("Extra", 0).autoDuplicate(),
};

// A table stops the build where a repeating row is not the last, so the
// GUI-only row after it is described here, as another maker's module
// might send it: its flag then repeats nothing, and hosts must see that.
bool Module::getPinProperties(int32_t index, SEPinProperties* properties) {
    if (index != static_cast<int32_t>(std::size(pin_table))) return SEAudioModule::getPinProperties(index, properties);
    static constexpr SEPinRow kLabel = seGuiPin(PLUG_FLOAT, DIR_IN, "Label");
    properties->variable_address = nullptr;
    properties->direction = kLabel.direction;
    properties->datatype = kLabel.datatype;
    properties->name = kLabel.name;
    properties->flags = kLabel.flags;
    return true;
}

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
