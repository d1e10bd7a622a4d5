/*
 * Maps each block of a run onto the parts that overlap it, so one block may be filled by several
 * sources, and keeps track of which constant the buffer holds.
 */
#include "input_feed.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace sehost::render {

InputFeed::InputFeed(std::vector<Part> parts, int channel) : parts_(std::move(parts)), channel_(channel) {}

void InputFeed::announce(Instance& instance, int32_t slot, int64_t frames) const {
    for (const Part& part : parts_)
        if (part.from < frames)
            instance.post_pin_state(slot, source_state(*part.source, part.from), static_cast<uint32_t>(part.from));
}

void InputFeed::write(float* buffer, int64_t position, int32_t frames) {
    for (size_t i = 0; i < parts_.size(); ++i) {
        const int64_t until = i + 1 < parts_.size() ? parts_[i + 1].from : std::numeric_limits<int64_t>::max();
        // With parts from 0 and 1500 and a block covering 1024 to 2047, the first writes 476
        // samples at 0, the second 548 at 476.
        const int64_t start = std::max(position, parts_[i].from), end = std::min(position + frames, until);
        if (start >= end) continue;
        const auto at = static_cast<int32_t>(start - position), count = static_cast<int32_t>(end - start);
        Source& source = *parts_[i].source;
        if (source.constant()) {
            if (held_part_ != i) {
                float value = 0.0f;
                source.read(0, 1, channel_, &value);
                held_.hold(&value, 1);
                held_part_ = i;
            }
            held_.fill(buffer, at, count);
        } else {
            source.read(start - parts_[i].from, count, channel_, buffer + at);
            // The samples just read replaced the held value, so a later constant has to be held
            // anew.
            held_.forget();
            held_part_ = SIZE_MAX;
        }
    }
}

}  // namespace sehost::render
