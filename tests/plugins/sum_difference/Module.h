// A test module with two outputs, for the tools that must carry every
// output: Sum = A + B and Difference = A − B. Never installed.
#pragma once

#include "SEAudioModule.h"

class Module : public SEAudioModule<Module, 4> {
public:
    using SEAudioModule::SEAudioModule;

    enum Pin { A, B, OUTPUT, DIFF };  // OUTPUT is Sum, the output the state rule speaks for; DIFF the difference
    static const SEModuleTexts texts;
    static const SEPinDescription pin_table[4];

    void process(int32_t offset, int32_t count);
    state_type outputState();
};
