// Mixer: Output = the sum of however many inputs the host gives it.
// The input pin is described once and auto-duplicates: every slot past
// Output is another input.
#pragma once

#include "SEAudioModule.h"

class Module : public SEAudioModule<Module, 2> {
public:
    using SEAudioModule::SEAudioModule;

    enum Pin { OUTPUT, INPUT };  // INPUT is the first input; slots after it repeat it
    static const SEModuleTexts texts;
    static const SEPinDescription pin_table[2];

    void process(int32_t offset, int32_t count);
    state_type outputState();
};
