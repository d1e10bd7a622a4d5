#include "Module.h"

#include <xmmintrin.h>

const SEModuleTexts Module::texts = {"Faulty", "SE Faulty", "validator test module"};

constexpr SEPinTable<2> Module::pin_table = {
    seAudioIn<&Module::in_buffer>("In", 0),
    seAudioOut<&Module::out_buffer>("Out"),
};

namespace {
#if SE_FAULT_SHARED_STATE
float shared_gain = 2.0f;  // one for every instance: each block nudges it
#endif
}  // namespace

void Module::open() {
    SEAudioModule::open();
#if SE_FAULT_MXCSR
    _mm_setcsr(_mm_getcsr() | 0x8040);  // flush-to-zero and denormals-are-zero, left on
#endif
#if SE_FAULT_CRASH_WITHOUT_SLOTS
    if (getPinCount() == 0) *static_cast<volatile int*>(nullptr) = 1;
#endif
#if SE_FAULT_LEAK
    // Kept only until the next open, never freed (the volatile store keeps
    // the compiler from dropping the allocation).
    [[maybe_unused]] static char* volatile last_allocation;
    last_allocation = new char[256];
#endif
}

void Module::process(int32_t offset, int32_t count) {
    float* in = in_buffer;
    float* out = out_buffer;
    if (in == nullptr || out == nullptr || count <= 0) return;
#if SE_FAULT_OVERRUN
    count += 1;  // one sample past the block
#endif
#if SE_FAULT_SHARED_STATE
    for (int32_t i = offset; i < offset + count; ++i) out[i] = in[i] * shared_gain;
    shared_gain += 1.0f / 1024;
#elif SE_FAULT_MOVES_WHILE_STEADY
    for (int32_t i = offset; i < offset + count; ++i) out[i] = in[i] * 2.0f + static_cast<float>(ramp++ & 1023) / 1024;
#else
    for (int32_t i = offset; i < offset + count; ++i) out[i] = in[i] * 2.0f;
#endif
}
