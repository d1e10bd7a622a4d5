#include "Module.h"

#include <algorithm>

const SEModuleTexts Module::texts = {"Mixer", "SE Example Mixer", "framework example"};

constexpr SEPinTable<2> Module::pin_table = {
    seAudioOut<&Module::output_buffer>("Output").symbol("output"),
    seAudioIn<&Module::input_buffer>("Input", 0).symbol("input").autoDuplicate().fixedCopies(4),
};

// Output = In 1 + In 2 + ... + In n, added in slot order in single
// precision: ((In 1 + In 2) + In 3) + ... An input without a buffer adds
// nothing; with no input at all Output is +0. The sums are made in a small
// block on the stack and then copied out, so Output may share its buffer
// with any input.
void Module::process(int32_t offset, int32_t count) {
    float* output = output_buffer;
    if (output == nullptr || count <= 0) return;
    constexpr int32_t kChunk = 256;
    float sum[kChunk];
    for (int32_t done = 0; done < count; done += kChunk) {
        const int32_t n = std::min(kChunk, count - done);
        const int32_t at = offset + done;
        bool empty = true;
        for (int32_t slot = INPUT; slot < getPinCount(); ++slot) {
            const float* input = getPin(slot)->getBuffer();
            if (input == nullptr) continue;
            input += at;
            if (empty) std::copy(input, input + n, sum);
            else
                for (int32_t i = 0; i < n; ++i) sum[i] += input[i];
            empty = false;
        }
        if (empty) std::fill(sum, sum + n, 0.0f);
        std::copy(sum, sum + n, output + at);
    }
}
