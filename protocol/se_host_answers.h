// How a host answers the requests an instance sends it: the one place our
// host library and every face (a host inside a plug-in) take their
// answers from. Header-only; it allocates nothing and makes no system call,
// so it may run on an audio thread.
#pragma once

#include <cstdint>
#include <memory>

#include "SEConstants.h"
#include "SERecords.h"

// What a host keeps for the instance as a whole.
struct SEInstanceAnswers {
    int32_t pin_count = 0;           // answered to HOST_GET_TOTAL_PIN_COUNT; may be 0 or negative
    uint32_t clock = 0;              // the sample clock of the sample being processed
    uint32_t block_start = 0;        // the clock at which the current block starts, the same for every slot
    bool sleep_requested = false;    // HOST_SLEEP during the current process call
    bool sleeping = false;           // the instance is not called until a state change wakes it
    ProcessEntry process_entry = nullptr;  // re-read on HOST_PROCESS_CHANGED
    void* object = nullptr;                // the record's object, the first argument of every process call
};

inline float* seBufferAddress(float* buffer) { return buffer; }
inline float* seBufferAddress(const std::shared_ptr<float>& buffer) { return buffer.get(); }

// Answers one request. `slot` is the host's record of the slot the
// request's index names, or null for an index outside the slots; it has
// `buffer`, `connected` and `status`. `post(event)` queues a
// copy of an event the module posts (the record lives only during the call).
template <class Slot, class Post>
intptr_t seAnswerRequest(SEInstanceAnswers& instance, Slot* slot, SEMod_struct_base2* record, int32_t opcode,
                       int32_t value, void* ptr, Post&& post) {
    switch (opcode) {
    case HOST_SET_PIN_STATUS:
        if (slot != nullptr) slot->status = static_cast<state_type>(value);
        return 0;
    case HOST_IS_PIN_CONNECTED: return slot != nullptr ? slot->connected : 0;
    case HOST_GET_SAMPLE_CLOCK: return static_cast<intptr_t>(instance.clock);
    case HOST_GET_PIN_BUFFER: return slot != nullptr ? reinterpret_cast<intptr_t>(seBufferAddress(slot->buffer)) : 0;
    case HOST_GET_BLOCK_START_CLOCK: return slot != nullptr ? static_cast<intptr_t>(instance.block_start) : 0;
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
