// The changes of a run's value outputs, each at the sample it happened
// where the host can tell. A module that changes a value while it handles
// an event (a delayed call it asked for, a pin state) changes it at that
// event's sample, and the host splits its block there: such a change is
// stamped with its very sample. A change made inside a process call is
// seen after the block, and stamped with the last sample looked at in
// that block (its start, or its last event). A value moved when its bits
// did (se_readouts.h), as every face reports it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/host_library.h"
#include "se_readouts.h"

namespace sehost {

class ValueTrail {
public:
    struct Row {
        int64_t sample;
        int output;  // the order in which watch() was called
        double value;
    };

    // Watches value output `slot` of `instance`; answers its number.
    int watch(const Instance& instance, int32_t slot);
    int outputs() const { return outputs_; }

    // Looks at every output (or only those of `instance`) at `sample`: a
    // row for each first value and each change. A sample before the last
    // one an output was looked at counts as that one. Each instance keeps
    // its own time: in a patch, a module later in the run order may change
    // a value earlier in the block, so rows() are in time order for each
    // instance, not across instances.
    void look(int64_t sample, const Instance* instance = nullptr);
    // The same at an instance's 32-bit clock, counted on from the last
    // sample looked at (a long run's clock wraps).
    void look_at_clock(uint32_t clock, const Instance* instance = nullptr);

    const std::vector<Row>& rows() const { return rows_; }

private:
    // The outputs watched in one instance, read together: each instance
    // keeps its own time.
    struct Watched {
        const Instance* instance;
        SEReadouts readouts;
        std::vector<int> output;  // per readout: its number in the trail
        std::vector<size_t> row;  // per readout: its last row in rows_ (kNoRow before the first)
        int64_t latest = 0;       // the last sample the instance was looked at
    };
    static constexpr size_t kNoRow = SIZE_MAX;
    void look_at(Watched& watched, int64_t sample);
    std::vector<Watched> watched_;
    int outputs_ = 0;
    std::vector<Row> rows_;
};

}  // namespace sehost
