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
    for (Output& output : outputs_)
        if (instance == nullptr || output.instance == instance) look_at(output, sample);
}

void ValueTrail::look_at_clock(uint32_t clock, const Instance* instance) {
    for (Output& output : outputs_)
        if (instance == nullptr || output.instance == instance)
            look_at(output, output.latest + static_cast<int32_t>(clock - static_cast<uint32_t>(output.latest)));
}

void ValueTrail::look_at(Output& output, int64_t sample) {
    output.latest = std::max(output.latest, sample);
    const double value = output.instance->value(output.slot);
    if (output.last && same(*output.last, value)) return;
    // Two looks at one sample (an event's, then its block's end) make one row.
    if (output.last && rows_[output.row].sample == output.latest) {
        rows_[output.row].value = value;
    } else {
        output.row = rows_.size();
        rows_.push_back({output.latest, static_cast<int>(&output - outputs_.data()), value});
    }
    output.last = value;
}

}  // namespace sehost
