// Selector: Output is Input A while Mode is 0 and Input B while it is 1
// (the default: Input A comes in when a host sets Mode to 0);
// Current Mode tells the host which input Output carries. A value output
// that follows a value input: it changes when, and only when, Mode does.
#pragma once

#include "SEAudioModule.h"

class Module : public SEAudioModule<Module> {
public:
    using SEAudioModule::SEAudioModule;

    static const SEModuleTexts texts;
    static const SEPinTable<5> pin_table;

    enum Pin { INPUT_A, INPUT_B, MODE, OUTPUT, CURRENT_MODE };

    void open() override;
    void OnPlugStateChange(SEPin* pin) override;

    void process(int32_t offset, int32_t count);
    // As busy as the busiest input, Mode included: Output and Current Mode alike.
    state_type outputState() { return busiestInput(); }

    // The input a Mode the host wrote selects: 1 for B, 0 for A (any other value).
    static int32_t selected(int32_t mode) { return mode == 1 ? 1 : 0; }

private:
    float* a_buffer = nullptr;
    float* b_buffer = nullptr;
    int32_t mode = 0;          // written by the host
    float* output_buffer = nullptr;
    int32_t current_mode = 0;  // read by the host
};
