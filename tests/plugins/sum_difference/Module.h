// A test module with two outputs and a value pin, for the tools that must
// carry every output and set values: Sum = (A + B) × Scale and
// Difference = (A − B) × Scale. Never installed.
#pragma once

#include "SEAudioModule.h"

class Module : public SEAudioModule<Module, 4> {
public:
    using SEAudioModule::SEAudioModule;

    enum Pin { A, B, OUTPUT, DIFF, SCALE };  // OUTPUT is Sum, the output the state rule speaks for
    static const SEModuleTexts texts;
    static const SEPinDescription pin_table[4];

    // The four audio pins from the table, then Scale, a float the host writes.
    bool getPinProperties(int32_t index, SEPinProperties* properties) override;
    void process(int32_t offset, int32_t count);
    state_type outputState();

private:
    float scale = 1.0f;
};
