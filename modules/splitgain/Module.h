// Splitgain: Output = Signal × Neg. Scale where Signal is at or below -0.01,
// else Signal × Pos. Scale, sample by sample.
#pragma once

#include "SEAudioModule.h"
#include "splitgain_formula.h"

class Module : public SEFormulaModule<Module, SplitgainFormula> {
public:
    using SEFormulaModule::SEFormulaModule;

    enum Pin { SIGNAL, POS_SCALE, NEG_SCALE, OUTPUT };
    static const SEModuleTexts texts;
    static const SEPinTable<4> pin_table;

    state_type outputState();

private:
    // The host writes each pin's sample-buffer address here.
    float* signal_buffer = nullptr;
    float* pos_scale_buffer = nullptr;
    float* neg_scale_buffer = nullptr;
    float* output_buffer = nullptr;
};
