// The value outputs someone shows: a format's read-only parameters, the
// tool's trail of values. A module writes a value output into its variable
// whenever it likes; whoever shows it reads the variable after the module
// ran (a process call, an event it handled) and learns which moved. One
// rule for every reader: a value moved when its bits did (a NaN that stays
// the same NaN has not; 0 becoming -0 has).
// Reading allocates nothing and takes no lock: a face reads on its audio
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "se_engine.h"
#include "se_pin_types.h"

class SEReadouts {
public:
    // Watches value output `slot` of the engine read from; answers the
    // readout's number (0, 1, ... in the order watched). `shown` is what
    // it shows before the first read: a first value that equals it is no
    // change. Without it, the first read always is one.
    size_t watch(int32_t slot, std::optional<double> shown = std::nullopt) {
        watched_.push_back({slot, shown.value_or(0.0), shown.has_value()});
        return watched_.size() - 1;
    }
    size_t size() const { return watched_.size(); }
    bool empty() const { return watched_.empty(); }
    int32_t slot(size_t readout) const { return watched_[readout].slot; }
    // What readout `r` showed at its last read (or was given to show).
    double value(size_t readout) const { return watched_[readout].value; }

    // Reads every watched output of `engine`: `moved(readout, value)` for
    // each that moved since its last read. A slot with no variable (not
    // open yet) is left for a later read.
    template <class Moved>
    void read(const SEEngine& engine, Moved&& moved) {
        for (size_t r = 0; r < watched_.size(); ++r) {
            Watched& w = watched_[r];
            if (w.slot < 0 || static_cast<size_t>(w.slot) >= engine.slots()) continue;
            const SEEngineSlot& slot = engine.slot(static_cast<size_t>(w.slot));
            if (slot.variable == nullptr) continue;
            const double now = seReadPinValue(slot.datatype, slot.variable);
            if (w.shown && std::memcmp(&now, &w.value, sizeof now) == 0) continue;
            w.value = now;
            w.shown = true;
            moved(r, now);
        }
    }

private:
    struct Watched {
        int32_t slot;
        double value;  // what it showed at the last read
        bool shown;    // false until it showed anything
    };
    std::vector<Watched> watched_;
};
