/*
 * Describes the module to its host; the arithmetic is GainFormula's, reached through the base
 * class.
 */
#include "Module.h"

const SEModuleTexts Module::texts = {"Gain", "SE Example Gain", "framework example"};

// Rows stand in the order of enum Pin.
constexpr SEPinTable<3> Module::pin_table = {
    seAudioIn<&Module::input_buffer>("Input", 0).symbol("input"),
    seValueIn<&Module::gain>("Gain", 1).range(-10, 10).symbol("gain"),
    seAudioOut<&Module::output_buffer>("Output").symbol("output").madeByArithmetic(),
};
