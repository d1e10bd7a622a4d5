/*
 * The pin table ties each pin to a member variable, and process reads those variables anew on each
 * call to fill both outputs.
 */
#include "Module.h"

const SEModuleTexts Module::texts = {"Sum and Difference", "SE Test Sum Difference", "test module"};

constexpr SEPinTable<5> Module::pin_table = {
    seAudioIn<&Module::a_buffer>("A", 0),
    seAudioIn<&Module::b_buffer>("B", 0),
    seAudioOut<&Module::sum_buffer>("Sum"),
    seAudioOut<&Module::difference_buffer>("Difference"),
    seValueIn<&Module::scale>("Scale", 1),
};

void Module::process(int32_t offset, int32_t count) {
    const float* a = a_buffer;
    const float* b = b_buffer;
    float* sum = sum_buffer;
    float* difference = difference_buffer;
    // One missing buffer skips the whole call, leaving even a connected output's samples as they
    // were.
    if (a == nullptr || b == nullptr || sum == nullptr || difference == nullptr) return;
    for (int32_t i = offset; i < offset + count; ++i) {
        const float x = a[i], y = b[i];  // read first: an output may share an input's buffer
        // With x = 3, y = 1 and scale = 2, sum gets 8 and difference 4.
        sum[i] = (x + y) * scale;
        difference[i] = (x - y) * scale;
    }
}
