// How a host answers the requests an instance sends it: the one place our
// host library and the LV2 adapter (a host inside a plug-in) take their
// answers from. Header-only; it allocates nothing and makes no system call,
// so it may run on an audio thread.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "SEConstants.h"
#include "SERecords.h"

namespace sehost::core {

// What a host keeps for the instance as a whole.
struct InstanceAnswers {
    int32_t pin_count = 0;           // answered to HOST_GET_TOTAL_PIN_COUNT; may be 0 or negative
    uint32_t clock = 0;              // the sample clock of the sample being processed
    bool sleep_requested = false;    // HOST_SLEEP during the current process call
    bool sleeping = false;           // the instance is not called until a state change wakes it
    ProcessEntry process_entry = nullptr;  // re-read on HOST_PROCESS_CHANGED
};

inline float* bufferAddress(float* buffer) { return buffer; }
inline float* bufferAddress(const std::shared_ptr<float>& buffer) { return buffer.get(); }

// Answers one request. `slot` is the host's record of the slot the
// request's index names, or null for an index outside the slots; it has
// `buffer`, `connected`, `status` and `block_start`. `post(event)` queues a
// copy of an event the module posts (the record lives only during the call).
template <class Slot, class Post>
intptr_t answerRequest(InstanceAnswers& instance, Slot* slot, SEMod_struct_base2* record, int32_t opcode,
                       int32_t value, void* ptr, Post&& post) {
    switch (opcode) {
    case HOST_SET_PIN_STATUS:
        if (slot != nullptr) slot->status = static_cast<state_type>(value);
        return 0;
    case HOST_IS_PIN_CONNECTED: return slot != nullptr ? slot->connected : 0;
    case HOST_GET_SAMPLE_CLOCK: return static_cast<intptr_t>(instance.clock);
    case HOST_GET_PIN_BUFFER: return slot != nullptr ? reinterpret_cast<intptr_t>(bufferAddress(slot->buffer)) : 0;
    case HOST_GET_BLOCK_START_CLOCK: return slot != nullptr ? static_cast<intptr_t>(slot->block_start) : 0;
    case HOST_SLEEP: instance.sleep_requested = true; return 0;
    case HOST_GET_TOTAL_PIN_COUNT: return instance.pin_count;
    case HOST_ADD_EVENT:
        if (ptr != nullptr) post(*static_cast<const SeEvent*>(ptr));
        return 0;
    case HOST_PROCESS_CHANGED:
        // A module that installs another routine wants work again (a
        // sleeping one may do so from the dispatcher, e.g. on MOD_RESUME).
        instance.process_entry = record->process_ptr;
        instance.sleeping = false;
        return 0;
    default: return 0;  // HOST_SEND_MIDI and every opcode a host need not know
    }
}

// Writes `value` into a value pin's variable as its data type stores it:
// integers saturate at their type's bounds and round to nearest (NaN gives
// 0); a float past the float range is an infinity. Audio and unknown types
// are left alone.
inline void writePinValue(EPlugDataType datatype, void* variable, double value) {
    if (variable == nullptr) return;
    auto whole = [value](double low, double high) {
        return std::isnan(value) ? 0.0 : std::nearbyint(std::min(std::max(value, low), high));
    };
    constexpr double kFloatMax = std::numeric_limits<float>::max();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    switch (datatype) {
    case PLUG_FLOAT:
        *static_cast<float*>(variable) = value > kFloatMax    ? kInfinity
                                         : value < -kFloatMax ? -kInfinity
                                                              : static_cast<float>(value);
        break;
    case PLUG_INT: *static_cast<int32_t*>(variable) = static_cast<int32_t>(whole(INT32_MIN, INT32_MAX)); break;
    case PLUG_SHORT: *static_cast<int16_t*>(variable) = static_cast<int16_t>(whole(INT16_MIN, INT16_MAX)); break;
    case PLUG_BYTE: *static_cast<uint8_t*>(variable) = static_cast<uint8_t>(whole(0, 255)); break;
    default: break;
    }
}

// A value pin's variable as a number: a float, int, short or byte as its
// data type stores it; 0 for audio and unknown types.
inline double readPinValue(EPlugDataType datatype, const void* variable) {
    if (variable == nullptr) return 0.0;
    switch (datatype) {
    case PLUG_FLOAT: return *static_cast<const float*>(variable);
    case PLUG_INT: return *static_cast<const int32_t*>(variable);
    case PLUG_SHORT: return *static_cast<const int16_t*>(variable);
    case PLUG_BYTE: return *static_cast<const uint8_t*>(variable);
    default: return 0.0;
    }
}

}  // namespace sehost::core
