// Our host driving one instance of a module compiled into the test program:
// the fixture every in-process test builds on.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "host_instance.h"

// Lines a logging test module writes; kept by the fixture, so it outlives the module.
using CallLog = std::vector<std::string>;

template <class M>
struct TestHost {
    using Setup = std::function<void(M&)>;

    // Makes the instance (not opened). `setup` runs on the new module before
    // the host sees it; without a callback the module reaches no host at all.
    // A module constructible with a CallLog* is given the fixture's log.
    // Every request and event is kept in `trace`.
    explicit TestHost(host::InstanceOptions options = {}, Setup setup = {}, bool with_callback = true) {
        options.observer = &trace;
        host = std::make_unique<host::Instance>(
            [&](HostCallback callback, void* host_ptr) {
                module = make(with_callback ? callback : nullptr, host_ptr);
                if (setup) setup(*module);
                return module->getAeffect();
            },
            options);
    }

    // Requests of the given opcode in the trace.
    int count(int32_t opcode) const {
        int n = 0;
        for (const host::Request& r : trace.requests()) n += r.opcode == opcode;
        return n;
    }

    CallLog log;
    host::RequestLog trace{1 << 16};
    M* module = nullptr;  // owned by itself: gone after MOD_CLOSE
    std::unique_ptr<host::Instance> host;

private:
    M* make(HostCallback callback, void* host_ptr) {
        if constexpr (std::is_constructible_v<M, HostCallback, void*, CallLog*>)
            return new M(callback, host_ptr, &log);
        else
            return new M(callback, host_ptr);
    }
};

// Opcodes of a trace, in order.
template <class Requests>
std::vector<int32_t> opcodes(const Requests& trace) {
    std::vector<int32_t> result;
    for (const host::Request& request : trace) result.push_back(request.opcode);
    return result;
}

// The output slots whose state module M itself says streams while every
// input holds still (a generator's, a gate's): outputs that may move by
// themselves, which a test of still inputs expects to move or not as the
// module says, never from a list of modules.
template <class M>
std::vector<int32_t> outputs_moving_alone() {
    TestHost<M> h;
    h.host->open();
    for (const host::Port& port : h.host->ports().all())
        if (port.kind == SESlotRole::audio_input || port.kind == SESlotRole::control_input)
            h.host->post_pin_state(port.slot, STATE_STEADY, 0);
    h.host->run(1);
    std::vector<int32_t> moving;
    for (const host::Port& port : h.host->ports().all())
        if ((port.kind == SESlotRole::audio_output || port.kind == SESlotRole::value_output) &&
            h.host->pin_status(port.slot) == STATE_STREAMING)
            moving.push_back(port.slot);
    return moving;
}
