/*
 * Adds up the buffers of the repeated input sample by sample, reaching each copy through getPin(),
 * since input_buffer is a single pointer.
 */
#include "Module.h"

const SEModuleTexts Module::texts = {"Wide Mixer", "SDK Test Wide Mixer", "module SDK test"};

constexpr SEPinTable<2> Module::pin_table = {
    seAudioOut<&Module::output_buffer>("Output").symbol("output"),
    seAudioIn<&Module::input_buffer>("In", 0).symbol("in").autoDuplicate().fixedCopies(8),
};

// Output = In 1 + ... + In n, in slot order; an input without a buffer adds nothing.
void Module::process(int32_t offset, int32_t count) {
    float* out = output_buffer;
    if (out == nullptr || count <= 0) return;
    for (int32_t i = offset; i < offset + count; ++i) {
        float sum = 0.0f;
        bool any = false;
        for (int32_t slot = IN; slot < getPinCount(); ++slot) {
            const float* in = getPin(slot)->getBuffer();
            if (in == nullptr) continue;
            // The first buffer found is copied, not added to 0.0f, so a lone input of -0.0f keeps
            // its sign.
            sum = any ? sum + in[i] : in[i];
            any = true;
        }
        out[i] = sum;
    }
}
