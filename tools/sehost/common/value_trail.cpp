/*
 * Polls the readouts of watched outputs and records each value they deliver as a row. An output
 * must be registered with watch before a look can see it; both looks end in look_at, which never
 * lets an instance's time run backwards.
 */
#include "value_trail.h"

#include <algorithm>

namespace sehost {

int ValueTrail::watch(const Instance& instance, int32_t slot) {
    auto watched = std::find_if(watched_.begin(), watched_.end(), [&](const Watched& w) { return w.instance == &instance; });
    if (watched == watched_.end()) watched = watched_.insert(watched_.end(), Watched{&instance, {}, {}, {}, 0});
    watched->readouts.watch(slot);
    watched->output.push_back(outputs_);
    watched->row.push_back(kNoRow);
    return outputs_++;
}

void ValueTrail::look(int64_t sample, const Instance* instance) {
    for (Watched& watched : watched_)
        if (instance == nullptr || watched.instance == instance) look_at(watched, sample);
}

// The signed 32-bit difference carries the count across a wrap: with latest 4294967290, clock 4 is
// 10 further on, so sample 4294967300. A clock slightly behind gives a negative step, which
// look_at raises to latest.
void ValueTrail::look_at_clock(uint32_t clock, const Instance* instance) {
    for (Watched& watched : watched_)
        if (instance == nullptr || watched.instance == instance)
            look_at(watched, watched.latest + static_cast<int32_t>(clock - static_cast<uint32_t>(watched.latest)));
}

void ValueTrail::look_at(Watched& watched, int64_t sample) {
    watched.latest = std::max(watched.latest, sample);
    watched.readouts.read(watched.instance->engine(), [&](size_t r, double value) {
        // Two looks at one sample (an event's, then its block's end) make one row.
        size_t& row = watched.row[r];
        if (row != kNoRow && rows_[row].sample == watched.latest) {
            rows_[row].value = value;
        } else {
            row = rows_.size();
            rows_.push_back({watched.latest, watched.output[r], value});
        }
    });
}

}  // namespace sehost
