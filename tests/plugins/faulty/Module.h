// Deliberately broken modules, to prove that the validator's checks catch
// what they claim to: Out = In × 2, with one fault chosen at build time
// (SE_FAULT). Never installed.
#pragma once

#include "SEAudioModule.h"

class Module : public SEAudioModule<Module> {
public:
    using SEAudioModule::SEAudioModule;

    enum Pin { INPUT, OUTPUT };
    static const SEModuleTexts texts;
    static const SEPinTable<2> pin_table;

    void open() override;
    void process(int32_t offset, int32_t count);
    state_type outputState() { return getPin(INPUT)->getStatus(); }

private:
    float* in_buffer = nullptr;
    float* out_buffer = nullptr;
#if SE_FAULT_MOVES_WHILE_STEADY
    int32_t ramp = 0;  // moves Out by itself, though the state rule follows In alone
#endif
};
