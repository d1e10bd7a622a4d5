// A DAW's bypass: each audio output passes the audio input of its own
// number instead (silence where there is none), crossfaded over a few
// milliseconds so that switching makes no click. The module keeps running
// underneath, so it picks up where the sound is when bypass ends.
//
// Fully engaged, an output is its input sample for sample; fully off, the
// module's output untouched; in between, a linear fade. A switch takes
// effect at its sample of the call. prepare() allocates; the rest does not.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace seface {

class BypassFade {
public:
    static constexpr double kFadeSeconds = 0.005;
    static constexpr size_t kSwitchesPerCall = 64;  // more in one call: the last one wins

    // For `outputs` output buses, stretches of up to `longest` samples at `rate`.
    void prepare(double rate, int32_t longest, size_t outputs) {
        fade_samples_ = std::max<int32_t>(1, static_cast<int32_t>(std::lround(rate * kFadeSeconds)));
        step_ = 1.0f / static_cast<float>(fade_samples_);
        dry_.assign(outputs, std::vector<float>(static_cast<size_t>(longest), 0.0f));
        gains_.assign(static_cast<size_t>(longest), 0.0f);
        switches_ = 0;
    }
    // Engaged or not at once, with no fade (an instance opening).
    void jump(bool on) {
        gain_ = target_ = on ? 1.0f : 0.0f;
        switches_ = 0;
    }
    // Engaged or not from sample `offset` of the next (or current) call on.
    void request(bool on, int32_t offset) {
        const Switch s{std::max(offset, 0), on};
        if (switches_ < kSwitchesPerCall) switch_[switches_++] = s;
        else switch_[kSwitchesPerCall - 1] = s;
    }
    // Whether the call needs the dry signal: engaged, fading, or switching in it.
    bool active() const { return gain_ != 0.0f || target_ != 0.0f || switches_ > 0; }

    // Keeps output bus `b`'s dry signal for a stretch, before the module
    // runs over it (the host may process in place): `input`, or silence.
    void keepDry(size_t b, const float* input, int32_t length) {
        float* dry = dry_[b].data();
        if (input != nullptr) std::memcpy(dry, input, sizeof(float) * static_cast<size_t>(length));
        else std::fill(dry, dry + length, 0.0f);
    }
    // Works out the gains of the stretch at `done` samples into the call.
    void advance(int32_t done, int32_t length) {
        for (int32_t i = 0; i < length; ++i) {
            for (size_t k = 0; k < switches_; ++k)
                if (switch_[k].at == done + i) target_ = switch_[k].on ? 1.0f : 0.0f;
            if (gain_ < target_) gain_ = std::min(target_, gain_ + step_);
            else if (gain_ > target_) gain_ = std::max(target_, gain_ - step_);
            gains_[static_cast<size_t>(i)] = gain_;
        }
    }
    // Mixes output bus `b`'s stretch: the module's samples in `out`.
    void mix(size_t b, float* out, int32_t length) const {
        if (out == nullptr) return;
        const float* dry = dry_[b].data();
        for (int32_t i = 0; i < length; ++i) {
            const float g = gains_[static_cast<size_t>(i)];
            if (g == 1.0f) out[i] = dry[i];
            else if (g != 0.0f) out[i] = out[i] + (dry[i] - out[i]) * g;
        }
    }
    // The call of `samples` is over: a switch past its end (a host's offset
    // beyond the call) takes effect now.
    void endCall(int32_t samples) {
        for (size_t k = 0; k < switches_; ++k)
            if (switch_[k].at >= samples) target_ = switch_[k].on ? 1.0f : 0.0f;
        switches_ = 0;
    }
    int32_t fadeSamples() const { return fade_samples_; }

private:
    struct Switch {
        int32_t at = 0;
        bool on = false;
    };
    int32_t fade_samples_ = 1;
    float step_ = 1.0f;
    float gain_ = 0.0f, target_ = 0.0f;  // 0: the module's output; 1: the dry signal
    std::array<Switch, kSwitchesPerCall> switch_{};
    size_t switches_ = 0;
    std::vector<std::vector<float>> dry_;  // per output bus
    std::vector<float> gains_;
};

}  // namespace seface
