// A module whose output shows how a host treats it, for the tests that
// hold our host and the LV2 adapter to the same rules:
//
//   Output = Input + Extra + Inf + Hex + Spaced + code
//
// Its table ends in a GUI-only row after a repeating one (so nothing
// repeats), its three value pins have defaults no host may read ("inf",
// "0x10", " 2": each keeps the module's own 7), and `code` records the
// order in which its delayed calls arrive: A at clock 10 posts B for now
// and C for a moment already past. Output follows its busiest input, so it
// sleeps once every input holds still.
#pragma once

#include "SEAudioModule.h"

class Module : public SEAudioModule<Module> {
public:
    using SEAudioModule::SEAudioModule;

    enum Slot { INPUT, INF, HEX, SPACED, OUTPUT, EXTRA };
    static const SEModuleTexts texts;
    static const SEPinTable<6> pin_table;

    bool getPinProperties(int32_t index, SEPinProperties* properties) override;
    void open() override;
    void process(int32_t offset, int32_t count);
    state_type outputState() { return busiestInput(); }

    // Each appends its digit to `code` (base 4): A 1, B 2, C 3.
    void eventA();
    void eventB();
    void eventC();

private:
    float* input_buffer = nullptr;
    float* output_buffer = nullptr;
    float* extra_buffer = nullptr;
    float inf_value = 7.0f;
    float hex_value = 7.0f;
    float spaced_value = 7.0f;
    float code = 0.0f;
};
