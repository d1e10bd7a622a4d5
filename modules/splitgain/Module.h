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
    static const SEPinDescription pin_table[4];

    state_type outputState();
};
