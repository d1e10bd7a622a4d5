// The checks of the numbers a module meets: every class of float on its
// inputs, and the processor's floating-point settings left as found.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

#include "check_support.h"
#include "common/random.h"
#include "platform.h"

namespace sehost::validate {

// ---------------------------------------------------------------- values

static void fill_every_class(Instance& instance, std::mt19937& random, int32_t samples) {
    // One draw from the check's generator seeds the bit source, so the values follow from that
    // generator's state.
    Xorshift32 bits(static_cast<uint32_t>(random()));
    for (int32_t slot = 0; slot < instance.pin_count(); ++slot)
        if (is_input(instance, slot))
            for (int32_t i = 0; i < samples; ++i) instance.buffer(slot)[i] = float_of_every_class(bits);
}

// No output is compared, as no result is prescribed for such inputs; the module must only get
// through without a crash.
void check_float_classes(CheckContext& c) {
    auto instance = opened(c, 1024);
    for (int round = 0; round < 8; ++round) {
        fill_every_class(*instance, c.random, 1024);
        // The state follows the round: rounds 0, 3 and 6 send value 0, rounds 1, 4 and 7 value 1,
        // rounds 2 and 5 value 2.
        for (int32_t slot = 0; slot < instance->pin_count(); ++slot)
            if (is_input(*instance, slot)) instance->post_pin_state(slot, static_cast<state_type>(round % 3), instance->sample_clock());
        instance->run(1024);
        instance->process(0, 1024);
    }
}

// Every stage is compared with the settings read before the instance existed. Since fail throws,
// the stage named is the first after which they differed.
void check_fp_environment(CheckContext& c) {
    const FpEnvironment before = read_fp_environment();
    auto expect_same = [&](const char* when) {
        const FpEnvironment now = read_fp_environment();
        if (!(now == before))
            fail(std::string("the floating-point environment changed ") + when + ": " + describe(before) + " became " +
                 describe(now) + " (a module must leave rounding, flush-to-zero and traps as it found them)");
    };
    auto instance = make(c, c.options(1024));
    expect_same("while the instance was created");
    instance->open();
    expect_same("during MOD_OPEN");
    fill_every_class(*instance, c.random, 1024);
    instance->process(0, 1024);
    expect_same("while processing");
    for (int32_t slot = 0; slot < instance->pin_count(); ++slot) instance->post_pin_state(slot, STATE_STEADY, 0);
    instance->run(2048);
    expect_same("while handling events");
    // The instance is closed explicitly here; left to the end of the scope, MOD_CLOSE would come
    // after the last comparison.
    instance.reset();
    expect_same("during MOD_CLOSE");
}

}  // namespace sehost::validate
