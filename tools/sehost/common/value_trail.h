// The changes of a run's value outputs, each at the sample it happened
// where the host can tell. A module that changes a value while it handles
// an event (a delayed call it asked for, a pin state) changes it at that
// event's sample, and the host splits its block there: such a change is
// stamped with its very sample. A change made inside a process call is
// seen after the block, and stamped with the last sample looked at in
// that block (its start, or its last event).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "host_instance.h"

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
    int outputs() const { return static_cast<int>(outputs_.size()); }

    // Looks at every output (or only those of `instance`) at `sample`: a
    // row for each first value and each change. A sample before the last
    // one looked at counts as that one.
    void look(int64_t sample, const Instance* instance = nullptr);
    // The same at an instance's 32-bit clock, counted on from the last
    // sample looked at (a long run's clock wraps).
    void look_at_clock(uint32_t clock, const Instance* instance = nullptr);

    const std::vector<Row>& rows() const { return rows_; }

private:
    struct Output {
        const Instance* instance;
        int32_t slot;
        std::optional<double> last;  // the value of its last row
        size_t row = 0;              // that row's place in rows_
    };
    std::vector<Output> outputs_;
    std::vector<Row> rows_;
    int64_t latest_ = 0;
};

}  // namespace sehost
