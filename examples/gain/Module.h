// Gain: Output = Input × Gain, where Gain is a parameter (a float the host
// writes, not a sample buffer). A formula takes it like an audio input:
// the framework hands it to the vector loops as a block of its value.
#pragma once

#include "SEAudioModule.h"
#include "gain_formula.h"

class Module : public SEFormulaModule<Module, GainFormula> {
public:
    using SEFormulaModule::SEFormulaModule;

    enum Pin { INPUT, GAIN, OUTPUT };
    static const SEModuleTexts texts;
    static const SEPinTable<3> pin_table;

    // Output moves with Input; a new Gain is a step, then constant again.
    state_type outputState() { return busiestInput(); }

private:
    float* input_buffer = nullptr;
    float gain = 1.0f;  // written by the host
    float* output_buffer = nullptr;
};
