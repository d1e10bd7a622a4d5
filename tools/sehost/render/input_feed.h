// One input's sources over time, written into the input's buffer block by
// block: how render and patch both feed an input. Each source takes over
// at its sample and tells the input what it is from there (source_state);
// a constant is held (written where the buffer does not hold it yet, so a
// steady input costs nothing per block), anything else read every block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/host_library.h"
#include "se_held_value.h"
#include "sources.h"

namespace sehost::render {

class InputFeed {
public:
    struct Part {
        int64_t from = 0;                // the run's sample it takes over at
        std::shared_ptr<Source> source;  // shared by the feeds of every channel
    };
    // `parts` in the order they take over; `channel` is the channel each reads.
    explicit InputFeed(std::vector<Part> parts, int channel = 0);

    // Tells input `slot` of `instance` what each part starting before
    // `frames` is, at its sample.
    void announce(Instance& instance, int32_t slot, int64_t frames) const;
    // Writes samples position .. position + frames - 1 of the run into
    // `buffer` (a block's buffer, frames long).
    void write(float* buffer, int64_t position, int32_t frames);

private:
    std::vector<Part> parts_;
    int channel_;
    SEHeldValue held_;
    size_t held_part_ = SIZE_MAX;  // the constant part the buffer holds, if any
};

}  // namespace sehost::render
