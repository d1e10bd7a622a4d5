// A test module with two outputs and a value pin, for the tools that must
// carry every output and set values: Sum = (A + B) × Scale and
// Difference = (A − B) × Scale. Never installed.
#pragma once

#include "SEAudioModule.h"

class Module : public SEAudioModule<Module> {
public:
    using SEAudioModule::SEAudioModule;

    static const SEModuleTexts texts;
    static const SEPinTable<5> pin_table;

    void process(int32_t offset, int32_t count);
    state_type outputState() { return busiestInput(); }  // Scale included

private:
    float* a_buffer = nullptr;
    float* b_buffer = nullptr;
    float* sum_buffer = nullptr;
    float* difference_buffer = nullptr;
    float scale = 1.0f;
};
