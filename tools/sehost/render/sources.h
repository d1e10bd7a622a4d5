// Where each pin's samples come from in a render: a sound file (one of its
// channels, or each channel for its own instance), a constant the host holds
// steady, or a generator.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SEConstants.h"

namespace sehost::render {

// What `-i PIN=SOURCE` says, before anything is opened.
struct SourceSpec {
    enum Kind { file, constant, sine, noise, ramp, silence } kind = constant;
    std::string path;     // file
    int channel = 0;      // file: 1-based channel picked with "file.wav:2"; 0: each channel to its own instance
    double value = 0;     // constant; sine: frequency in Hz; ramp: start
    double end = 0;       // ramp: end value
    std::string origin;   // where the user gave it ("-i Gain=in.wav"), for messages
};

// Parses "in.wav", "in.wav:2", "0.5", "sine:440", "noise", "ramp:-2:2", "silence".
// Throws HostError with the text when it is none of them.
SourceSpec parse_source(const std::string& text);

// Samples for one pin, read block by block.
class Source {
public:
    virtual ~Source() = default;
    // Writes `frames` samples of channel `channel` (0-based instance index)
    // starting at `position`, for the block that starts there.
    virtual void read(int64_t position, int32_t frames, int channel, float* out) = 0;
    // True for a source that never changes: the host then holds its pin.
    virtual bool constant() const { return false; }
};

// The state a source tells the input it feeds, from the sample it starts
// at; render and patch tell their inputs by this one rule. A constant from
// the run's start never changes: steady. One that takes over later changed
// once and holds from then on: static. A file or a generator streams.
inline state_type source_state(const Source& source, int64_t from) {
    if (!source.constant()) return STATE_STREAMING;
    return from == 0 ? STATE_STEADY : STATE_STATIC;
}

struct OpenedSources {
    std::vector<std::unique_ptr<Source>> sources;  // one per SourceSpec, in order
    int channels = 1;                              // instances to run
    int rate = 0;                                  // 0: no file gave one
    int64_t frames = -1;                           // longest file; -1: no file
    std::vector<int64_t> frames_each;              // per SourceSpec: its file's frames; -1: no file
    std::vector<int> channels_each;                // per SourceSpec: its file's channels (1 once one is picked); 0: no file
    std::vector<std::string> notes;                // e.g. shorter files continuing as silence
};

// Opens every file (checking channels and sample rates) and builds every
// generator for `rate` (when no file sets it). Throws HostError naming the
// file or the problem.
OpenedSources open_sources(const std::vector<SourceSpec>& specs, int rate_option);

// The source of a constant or a generator, for a render of `frames` at `rate`.
std::unique_ptr<Source> make_generator(const SourceSpec& spec, int rate, int64_t frames);

}  // namespace sehost::render
