#include "value_trail.h"

#include <algorithm>

namespace sehost {

namespace {
bool same(double a, double b) { return a == b || (a != a && b != b); }
}  // namespace

int ValueTrail::watch(const Instance& instance, int32_t slot) {
    outputs_.push_back({&instance, slot, std::nullopt, 0});
    return static_cast<int>(outputs_.size()) - 1;
}

void ValueTrail::look(int64_t sample, const Instance* instance) {
    latest_ = std::max(latest_, sample);
    for (size_t k = 0; k < outputs_.size(); ++k) {
        Output& output = outputs_[k];
        if (instance != nullptr && output.instance != instance) continue;
        const double value = output.instance->value(output.slot);
        if (output.last && same(*output.last, value)) continue;
        // Two looks at one sample (an event's, then its block's end) make one row.
        if (output.last && rows_[output.row].sample == latest_) {
            rows_[output.row].value = value;
        } else {
            output.row = rows_.size();
            rows_.push_back({latest_, static_cast<int>(k), value});
        }
        output.last = value;
    }
}

void ValueTrail::look_at_clock(uint32_t clock, const Instance* instance) {
    look(latest_ + static_cast<int32_t>(clock - static_cast<uint32_t>(latest_)), instance);
}

}  // namespace sehost
