// Mixer: Output = the sum of however many inputs the host gives it.
// The input pin is described once and auto-duplicates: every slot past
// Output is another input.
#pragma once

#include "SEAudioModule.h"

class Module : public SEAudioModule<Module> {
public:
    using SEAudioModule::SEAudioModule;

    enum Pin { OUTPUT, INPUT };  // INPUT is the first input; slots after it repeat it
    static const SEModuleTexts texts;
    static const SEPinTable<2> pin_table;

    void process(int32_t offset, int32_t count);
    state_type outputState() { return busiestInput(); }  // as busy as the busiest input

private:
    float* output_buffer = nullptr;
    float* input_buffer = nullptr;  // the first input's; the others are read through getPin(slot)
};
