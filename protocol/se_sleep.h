// When a module sleeps and wakes. A module asks to sleep with HOST_SLEEP
// during a process call; from the end of that call it is not called again,
// and its audio outputs hold their last sample (se_held_value.h), until
// a pin-state change reaches it or it installs another process routine
// (HOST_PROCESS_CHANGED). Our host and every face run each
// stretch of a block through seRunStretch, so the rule has one home.
#pragma once

#include <cstdint>

#include "SEConstants.h"
#include "SERecords.h"
#include "se_held_value.h"
#include "se_host_answers.h"

// A state change delivered to the instance wakes it. Answers whether the
// instance was asleep (a host that reports wake-ups tells it then).
inline bool seWakeOnEvent(SEInstanceAnswers& instance, const SeEvent& event) {
    if (event.event_type != EVT_PIN_STATUS || !instance.sleeping) return false;
    instance.sleeping = false;
    return true;
}

// Where a stretch's audio outputs are. `forEachOutput(visit)` calls
// visit(SEHeldValue& held, float* out) for each audio output; `out` is
// the buffer the stretch's positions index.
enum class SEOutputBuffers {
    kOurs,         // nobody but the host's fill writes them while the module sleeps
    kHostWritten,  // the host outside may write them between runs (an LV2 host's buffers)
};

// Runs samples [position, position + count) of a block: the module's
// process call, or while it sleeps its outputs held. Answers true when the
// module was called and asked to sleep during the call.
template <class ForEachOutput>
bool seRunStretch(SEInstanceAnswers& instance, int32_t position, int32_t count, SEOutputBuffers buffers,
                  ForEachOutput&& forEachOutput) {
    if (instance.sleeping) {
        forEachOutput([buffers, position, count](SEHeldValue& held, float* out) {
            if (buffers == SEOutputBuffers::kHostWritten) held.forget();
            held.fill(out, position, count);
        });
        return false;
    }
    instance.sleep_requested = false;
    instance.process_entry(instance.object, position, count);
    if (!instance.sleep_requested) return false;
    instance.sleeping = true;
    forEachOutput([end = position + count](SEHeldValue& held, float* out) { held.hold(out, end); });
    return true;
}
