// Audio outputs a host placed in shared memory. A host may hand several
// outputs it does not listen to one scratch buffer, or buffers that
// overlap. The module's samples for one output are then overwritten by
// another output's, and a module that asks to sleep would hold, from then
// on, the last sample another output wrote there, even after the host gives
// each output a buffer of its own. A face writes such outputs into buffers
// of its own and copies them out after the stretch: each output then holds
// its own last sample, and the host's shared buffer gets whatever was
// copied last, which is all a host that shares it can expect.
//
// Nothing here allocates but reserve(); an unshared stretch costs nothing
// after mark().
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class SESharedOutputs {
public:
    void reserve(size_t outputs) {
        starts_.assign(outputs, nullptr);
        shared_.assign(outputs, 0);
        any_ = false;
    }

    // Where the host wants output `i`'s samples of this stretch (null: nowhere).
    void place(size_t i, float* start) { starts_[i] = start; }

    // Marks each placed output whose buffer starts fewer than `samples`
    // samples from another's. Answers the longest stretch from the same
    // places the marking stays right for: any length when none is shared
    // up to the nearest two, else `samples` (a shorter stretch copies an
    // output it need not, which is still right).
    int32_t mark(int32_t samples) {
        const uintptr_t reach = static_cast<uintptr_t>(samples > 0 ? samples : 0) * sizeof(float);
        uintptr_t nearest = UINTPTR_MAX;
        any_ = false;
        for (size_t i = 0; i < starts_.size(); ++i) {
            shared_[i] = 0;
            if (starts_[i] == nullptr) continue;
            for (size_t j = 0; j < starts_.size(); ++j) {
                if (j == i || starts_[j] == nullptr) continue;
                const uintptr_t a = reinterpret_cast<uintptr_t>(starts_[i]), b = reinterpret_cast<uintptr_t>(starts_[j]);
                const uintptr_t apart = a > b ? a - b : b - a;
                if (apart < nearest) nearest = apart;
                if (apart < reach) shared_[i] = 1;
            }
            any_ = any_ || shared_[i] != 0;
        }
        if (any_) return samples;
        if (nearest == UINTPTR_MAX) return INT32_MAX;  // fewer than two placed
        const uintptr_t longest = nearest / sizeof(float);
        return longest > static_cast<uintptr_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(longest);
    }

    bool any() const { return any_; }
    bool shared(size_t i) const { return shared_[i] != 0; }

    // Copies each shared output's `count` samples from the face's own
    // buffer (`own(i)`) to where the host wants them.
    template <class OwnBuffer>
    void copyOut(int32_t count, OwnBuffer&& own) const {
        if (!any_ || count <= 0) return;
        for (size_t i = 0; i < starts_.size(); ++i)
            if (shared_[i] != 0) std::memcpy(starts_[i], own(i), static_cast<size_t>(count) * sizeof(float));
    }

private:
    std::vector<float*> starts_;   // per output: the host's buffer for this stretch, or null
    std::vector<uint8_t> shared_;  // per output: written into the face's own buffer and copied out
    bool any_ = false;
};
