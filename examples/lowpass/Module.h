// Lowpass: a one-pole lowpass filter, a module with memory.
//
//   y[n] = y[n−1] + a × (Input[n] − y[n−1]),   a = w / (1 + w),   w = 2π × Cutoff / rate
//
// Cutoff is a parameter the host writes into a float (not a sample
// buffer). After Input holds still, Output keeps moving until it reaches
// its resting value; only then does the module let the host put it to sleep.
#pragma once

#include "SEAudioModule.h"

class Module : public SEAudioModule<Module> {
public:
    using SEAudioModule::SEAudioModule;

    static const SEModuleTexts texts;
    static const SEPinTable<3> pin_table;

    void open() override;
    void Resume() override;
    void setSampleRate(float rate) override;

    void process(int32_t offset, int32_t count);
    // Output streams until the filter has settled, whatever its inputs do.
    state_type outputState() { return isSettled() ? STATE_STATIC : STATE_STREAMING; }

    // The coefficient a for a cutoff and a sample rate.
    static float coefficient(float cutoff, float rate);

private:
    void forget();

    float* input_buffer = nullptr;
    float* output_buffer = nullptr;
    float cutoff = 1000.0f;  // Hz, written by the host
    float memory = 0.0f;     // y[n−1]; always a finite number
};
