// Tiltbias: Output = Signal × Gain + Shift, sample by sample.
#pragma once

#include "SEAudioModule.h"
#include "tiltbias_formula.h"

class Module : public SEFormulaModule<Module, TiltbiasFormula> {
public:
    using SEFormulaModule::SEFormulaModule;

    enum Pin { SIGNAL, GAIN, SHIFT, OUTPUT };
    static const SEModuleTexts texts;
    static const SEPinDescription pin_table[4];

    state_type outputState();
};
