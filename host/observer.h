// Watching what passes between the host and an instance: every request the
// instance sends and every event the host delivers. A caller opts in by
// giving the instance an observer; nothing is kept otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "SEConstants.h"
#include "SERecords.h"

namespace host {

// One request the instance sent, as it arrived.
struct Request {
    int32_t opcode = 0;
    int32_t index = 0;
    int32_t value = 0;
    intptr_t ptr = 0;  // pointer argument as an integer (a clock for status and MIDI messages)
    float opt = 0.0f;
    bool has_event = false;              // HOST_ADD_EVENT with a record
    SeEvent event{0, 0, 0, 0, nullptr};  // copy of that record
};

class InstanceObserver {
public:
    virtual ~InstanceObserver() = default;
    // Called as the request arrives, before it is answered.
    virtual void on_request(const Request&) {}
    // The instance sent `state` on output `slot`, stamped `clock` (HOST_SET_PIN_STATUS).
    virtual void on_output_state(int32_t /*slot*/, state_type /*state*/, uint32_t /*clock*/) {}
    // Called as the event is delivered, before the module sees it.
    virtual void on_event(const SeEvent&) {}
    // The module's event entry returned from an event stamped `clock`: what
    // it set then (a value output, say), it set at that sample.
    virtual void on_handled(uint32_t /*clock*/) {}
    // The instance asked to sleep: from sample `clock` on it is not called.
    virtual void on_sleep(uint32_t /*clock*/) {}
    // A sleeping instance is woken at sample `clock` (a state change, or another process routine).
    virtual void on_wake(uint32_t /*clock*/) {}
};

// The last `capacity` requests and events, oldest first: the record a test
// reads, or a report's "what happened last".
class RequestLog : public InstanceObserver {
public:
    explicit RequestLog(size_t capacity = 4096) : capacity_(capacity) {}
    void on_request(const Request& request) override { keep(requests_, request); }
    void on_event(const SeEvent& event) override { keep(events_, event); }

    const std::deque<Request>& requests() const { return requests_; }
    const std::deque<SeEvent>& events() const { return events_; }
    void clear() {
        requests_.clear();
        events_.clear();
    }

private:
    template <class T>
    void keep(std::deque<T>& list, const T& item) {
        if (capacity_ == 0) return;
        if (list.size() == capacity_) list.pop_front();
        list.push_back(item);
    }
    size_t capacity_;
    std::deque<Request> requests_;
    std::deque<SeEvent> events_;
};

}  // namespace host
