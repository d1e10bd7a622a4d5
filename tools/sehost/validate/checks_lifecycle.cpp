// The checks of an instance's life: create, open and close in every order,
// again and again, and opens with every pin count.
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
#include "platform.h"

namespace sehost::validate {

// ---------------------------------------------------------------- lifecycle

static void one_cycle(CheckContext& c) {
    // The instance is destroyed when this function returns, which closes it; the return is
    // therefore part of the cycle being measured.
    auto instance = opened(c, 256);
    fill_audio(*instance, c.random, 64);
    instance->process(0, 64);
}

void check_lifecycle_repeat(CheckContext& c) {
    // The first 100 cycles are a warm-up: memory that is allocated once and then kept is already
    // in use when `before` is read, so it does not count as a leak.
    constexpr int kCycles = 1000, kWarm = 100;
    int64_t before = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        if (cycle == kWarm) before = heap_bytes_in_use();
        one_cycle(c);
    }
    const int64_t after = heap_bytes_in_use();
    // A negative reading means the heap cannot be measured. The skip comes after the loop, so all
    // the cycles have run by then and a crash in one still shows.
    if (before < 0 || after < 0) throw CheckSkipped("the heap's use cannot be measured on this system");
    // Growth is spread over the 900 cycles after the warm-up: 3600 bytes give 4.0 per cycle and
    // fail, while 1800 give 2.0 and pass as noise.
    const double per_cycle = static_cast<double>(after - before) / (kCycles - kWarm);
    char text[96];
    std::snprintf(text, sizeof text, "%d create/open/close cycles; heap growth %.1f bytes per cycle", kCycles, per_cycle);
    c.info.push_back(text);
    if (per_cycle >= 4.0)
        fail(std::string("memory leaks: ") + text + " (an instance must free everything it allocates on MOD_CLOSE)");
}

// Nothing is compared here: the check passes when no step crashes or throws. Instances open in
// another order than they were created, and `e` is created while two others are open but opened
// after one of them has closed, which upsets a module that keeps data common to its instances.
void check_lifecycle_interleaved(CheckContext& c) {
    auto a = make(c, c.options(256)), b = make(c, c.options(256)), d = make(c, c.options(256));
    d->open();
    a->open();
    b.reset();  // closed without ever being opened
    auto e = make(c, c.options(256));
    a->process(0, 64);
    d->process(0, 64);
    a.reset();
    e->open();
    e->process(0, 64);
    d.reset();
    e.reset();
}

void check_close_without_open(CheckContext& c) {
    // The temporary that make returns is destroyed at the end of the statement, so each turn
    // creates and closes an instance that was not opened.
    for (int i = 0; i < 16; ++i) make(c, c.options(64));
}

void check_second_open(CheckContext& c) {
    auto instance = opened(c, 256);
    const int32_t described = instance->pin_count();
    // The same instance is opened again without a close between. The slot count stays, grows by
    // two and shrinks back, so whatever the module sized in an earlier open must follow.
    for (int32_t count : {described, described + 2, described}) {
        instance->open(count);
        fill_audio(*instance, c.random, 256);
        instance->process(0, 256);
    }
}

// ---------------------------------------------------------------- pin counts and slots

void check_pin_counts(CheckContext& c) {
    auto probe = make(c, c.options(64));
    const int32_t described = Ports::default_pin_count(probe->descriptions());
    // A module with 3 described slots is opened with 0, 1, 2, 3 and 7. With none described,
    // described - 1 is -1 and is removed below; the 0 that then appears twice is merely tried
    // twice.
    std::vector<int32_t> counts{0, 1, described - 1, described, described + 4};
    counts.erase(std::remove_if(counts.begin(), counts.end(), [](int32_t n) { return n < 0; }), counts.end());
    for (int32_t count : counts) {
        c.trace.add("open with " + std::to_string(count) + " slots");
        auto instance = make(c, c.options(256));
        instance->open(count);
        fill_audio(*instance, c.random, 256);
        instance->process(0, 256);
        for (int32_t slot = 0; slot < count; ++slot) instance->post_pin_state(slot, STATE_STREAMING, 0);
        instance->run(256);
    }
}

void check_event_slots(CheckContext& c) {
    auto instance = opened(c, 256);
    const int32_t count = instance->pin_count();
    // With 4 slots this runs from -3 to 7, so the module gets valid slots as well as slots on both
    // sides of them. It must ignore the ones it does not have.
    for (int32_t slot = -3; slot <= count + 3; ++slot)
        for (state_type state : {STATE_STREAMING, STATE_STATIC, STATE_STEADY}) {
            instance->set_sample_clock(instance->sample_clock());
            instance->deliver(SeEvent(instance->sample_clock(), EVT_PIN_STATUS, state, 0,
                                      reinterpret_cast<void*>(static_cast<intptr_t>(slot))));
        }
    // The extremes catch a module that does arithmetic on the slot, such as adding 1, before it
    // tests the range.
    for (int32_t slot : {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()})
        instance->deliver(SeEvent(instance->sample_clock(), EVT_PIN_STATUS, STATE_STREAMING, 0,
                                  reinterpret_cast<void*>(static_cast<intptr_t>(slot))));
    // A block must still run after all the events with foreign slots.
    fill_audio(*instance, c.random, 256);
    instance->run(256);
}

}  // namespace sehost::validate
