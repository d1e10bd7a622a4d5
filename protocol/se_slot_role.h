// What a pin slot is to whoever drives it: a host, or a face showing the
// module in another format. One list for every format.
#pragma once

#include <cstdint>

// What a slot is to the face that drives it.
enum class SESlotRole : uint8_t {
    audio_input,    // a buffer the face fills (or silence)
    audio_output,   // a buffer the module writes
    control_input,  // one value set by the face: a value pin's variable, or an audio pin's buffer holding it
    value_output,   // a value the module writes
    unbound,        // a slot with no pin behind it: a host opened more slots than the module describes
};
