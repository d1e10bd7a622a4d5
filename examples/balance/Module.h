// Balance: a stereo balance with two outputs, each with a state of its own.
// Left Out = Left × (1 − Balance) for a positive Balance, else Left;
// Right Out = Right × (1 + Balance) for a negative Balance, else Right.
#pragma once

#include "SEAudioModule.h"
#include "balance_formula.h"

class Module : public SEFormulaModule<Module, BalanceFormula> {
public:
    using SEFormulaModule::SEFormulaModule;

    enum Pin { LEFT, RIGHT, BALANCE, LEFT_OUT, RIGHT_OUT };
    static const SEModuleTexts texts;
    static const SEPinTable<5> pin_table;

    state_type outputState(int32_t output);

private:
    float* left_buffer = nullptr;
    float* right_buffer = nullptr;
    float* balance_buffer = nullptr;
    float* left_out_buffer = nullptr;
    float* right_out_buffer = nullptr;
};
