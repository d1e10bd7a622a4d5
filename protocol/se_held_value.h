// A buffer that holds one value, filled only where it does not hold it yet.
// What a sleeping module outputs: a module that asked to sleep is not
// called; each of its audio outputs holds the last sample it wrote before
// it asked, at every sample until a state change wakes it, whatever the
// block lengths do meanwhile. Also a control given to an audio pin (the
// engine's buffer of a format's parameter) and a value pin given to a
// formula as a buffer (the framework's).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>

class SEHeldValue {
public:
    // The module asked to sleep after writing out[..end): its last sample
    // holds (an empty last call keeps the value held before).
    void hold(const float* out, int32_t end) {
        if (out != nullptr && end > 0) value_ = out[end - 1];
        filled_ = 0;
    }
    float value() const { return value_; }
    // The buffer is to hold `value` from now on (a control set to a new
    // value): filled again where it is next asked to, unless it holds these
    // very bits already.
    void set(float value) {
        if (std::memcmp(&value, &value_, sizeof value) == 0) return;
        value_ = value;
        filled_ = 0;
    }

    // The buffer may have been written by someone else since: fill again.
    void forget() { filled_ = 0; }

    // Fills out[position .. position + count) with the held sample. A
    // buffer known to hold it there already (filled from its start, not
    // touched since) is left alone, so a long sleep in a buffer of the
    // host's own costs nothing per block.
    void fill(float* out, int32_t position, int32_t count) {
        if (out == nullptr || count <= 0 || position + count <= filled_) return;
        fillSamples(out + position, count, value_);
        if (position <= filled_) filled_ = position + count;
    }

    // Fills `count` floats with `value`. Where wchar_t is 4 bytes, the C
    // library's wmemset fills them with the widest stores the processor
    // runs at full speed (about three times a plain loop built for any
    // x86-64), a float written as its bits.
    static void fillSamples(float* out, int32_t count, float value) {
        if constexpr (sizeof(wchar_t) == sizeof(float)) {
            wchar_t bits;
            std::memcpy(&bits, &value, sizeof bits);
            std::wmemset(reinterpret_cast<wchar_t*>(out), bits, static_cast<size_t>(count));
        } else {
            std::fill_n(out, count, value);
        }
    }

private:
    float value_ = 0.0f;
    int32_t filled_ = 0;  // out[0 .. filled_) holds value_
};
