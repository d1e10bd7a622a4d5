// Tiltbias: Output = Signal × Gain + Shift, sample by sample.
#pragma once

#include "SEAudioModule.h"
#include "tiltbias_formula.h"

class Module : public SEFormulaModule<Module, TiltbiasFormula> {
public:
    using SEFormulaModule::SEFormulaModule;

    enum Pin { SIGNAL, GAIN, SHIFT, OUTPUT };
    static const SEModuleTexts texts;
    static const SEPinTable<4> pin_table;

    state_type outputState();

private:
    // The host writes each pin's sample-buffer address here.
    float* signal_buffer = nullptr;
    float* gain_buffer = nullptr;
    float* shift_buffer = nullptr;
    float* output_buffer = nullptr;
};
