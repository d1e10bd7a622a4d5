// A developer's mixer, as a module developer writes it from the guide: one
// repeated input with eight fixed copies where a host fixes its ports. The
// SDK's checks are run on it from a project of its own (it is no example).
#pragma once

#include "SEAudioModule.h"

class Module : public SEAudioModule<Module> {
public:
    using SEAudioModule::SEAudioModule;

    enum Pin { OUTPUT, IN };  // names a Windows header would take for macros
    static const SEModuleTexts texts;
    static const SEPinTable<2> pin_table;

    void process(int32_t offset, int32_t count);
    state_type outputState() { return busiestInput(); }

private:
    float* output_buffer = nullptr;
    float* input_buffer = nullptr;
};
