// When a host delivers the events of an instance: the events the module
// posts (HOST_ADD_EVENT: delayed calls, its own pin states) and those the
// host sends (pin states). Our host and every face (through the engine) keep their
// events here, so a module sees the same order and the same times in all of them.
//
// The rule. A host stops at every block start and at every time stamp
// inside a block (the block is split there). At each stop it delivers every
// due event (stamped at or before the clock, in 32-bit wrap-around
// arithmetic): the earliest stamp first, equal stamps in the order they
// were posted. An event the module posts while events are delivered joins
// at once: if it is due, it is delivered at this same stop, by the same
// order. One stop delivers at most kMostPerStop events, so a module that
// keeps posting for "now" cannot hold the host; the rest are delivered at
// the next stop.
//
// No allocation after reserve() when a capacity is given: post() then drops
// what does not fit, and answers false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "SERecords.h"

class SEEventSchedule {
public:
    static constexpr int kMostPerStop = 4096;

    // Room for `capacity` waiting events, allocated now; 0: no limit.
    void reserve(size_t capacity) {
        capacity_ = capacity;
        events_.reserve(capacity);
    }
    // Keeps a copy of the event; false (and nothing kept) when full.
    bool post(const SeEvent& event) {
        if (capacity_ != 0 && events_.size() >= capacity_) return false;
        events_.push_back(event);
        return true;
    }
    bool empty() const { return events_.empty(); }
    size_t size() const { return events_.size(); }
    void clear() { events_.clear(); }

    // True when clock `a` lies at or before `b`.
    static bool atOrBefore(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) <= 0; }

    // Delivers the events due at `clock` by the rule above. `deliver(event)`
    // gets a copy (the module may post meanwhile) and answers false to stop
    // (the instance is gone).
    template <class Deliver>
    void deliverDue(uint32_t clock, Deliver&& deliver) {
        for (int delivered = 0; delivered < kMostPerStop; ++delivered) {
            size_t first = events_.size();
            for (size_t i = 0; i < events_.size(); ++i)
                if (atOrBefore(events_[i].time_stamp, clock) &&
                    (first == events_.size() || static_cast<int32_t>(events_[i].time_stamp - events_[first].time_stamp) < 0))
                    first = i;
            if (first == events_.size()) return;
            const SeEvent event = events_[first];
            events_.erase(events_.begin() + static_cast<std::ptrdiff_t>(first));
            if (!deliver(event)) return;
        }
    }

    // Where the block from `clock` up to `end` stops next: the earliest
    // stamp after `clock` and before `end`, else `end`.
    uint32_t nextStop(uint32_t clock, uint32_t end) const {
        uint32_t stop = end;
        for (const SeEvent& event : events_)
            if (!atOrBefore(event.time_stamp, clock) && static_cast<int32_t>(event.time_stamp - stop) < 0)
                stop = event.time_stamp;
        return stop;
    }
    // True when an event is due before `end` (at or after now included).
    bool anyBefore(uint32_t end) const {
        for (const SeEvent& event : events_)
            if (static_cast<int32_t>(event.time_stamp - end) < 0) return true;
        return false;
    }

private:
    std::vector<SeEvent> events_;
    size_t capacity_ = 0;
};
