// A patch file: modules (plug-in files with an id and fixed pin values),
// connections from an audio output to an audio input, sources for inputs
// (what `render -i` takes after the "="), and the outputs written, in order:
//
//   {"modules": {"amp": {"plugin": "amp.so", "values": {"Gain": 0.5}},
//                "split": {"plugin": "split.so"}},
//    "connections": [["amp.Output", "split.Signal"]],
//    "inputs": {"amp.Signal": "in.wav"},
//    "outputs": ["split.Output"]}
//
// Plug-in paths and sound files are relative to the patch file. A pin is
// "ID.PIN", PIN a pin name or a slot number. Several connections into a
// repeating pin each take a slot of their own. An input's source may also
// change over time: [{"from": 0, "source": "0.5"}, {"from": 4800, "source": "in.wav"}],
// and so may a value: "Cutoff": [{"from": 0, "value": 1000}, {"from": 24000, "value": 300}].
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/host_library.h"
#include "render/sources.h"

namespace sehost::patch {

// One source of an input, from sample `from` on (until the next one's start).
struct TimedSource {
    int64_t from = 0;
    render::SourceSpec spec;
};

// An audio input of a module that no connection feeds, and what feeds it instead.
struct InputFeed {
    PatchPin pin;
    std::vector<TimedSource> sources;  // by `from`, the first from 0
    bool given = false;                // named in the file (else the pin's default)
};

// A value pin set to a number from sample `from` on (until the pin's next setting).
struct ValueSetting {
    PatchPin pin;
    double value = 0;
    int64_t from = 0;
};

struct PatchFile {
    std::string path;
    std::vector<std::unique_ptr<PluginLibrary>> libraries;  // one per module, loaded
    std::vector<Ports> ports;                               // per module: its slots as the patch opens it
    PatchSpec spec;                                         // modules and connections
    std::vector<InputFeed> feeds;                           // every audio input no connection feeds
    std::vector<ValueSetting> values;                       // by pin, then by `from`
    std::vector<PatchPin> outputs;                          // written as channels, in this order
    std::vector<std::string> notes;                         // e.g. an unreadable default rendered as silence

    // "amp.Output", or "mix.3" for a slot past the descriptions.
    std::string pin_name(const PatchPin& pin) const;
};

// Reads, checks and loads everything a patch file names. Throws UsageError
// with "FILE: PLACE: reason" (PLACE as in `modules.amp.plugin`,
// `connections[2]`) for a file that is not a patch any host could run.
PatchFile read_patch_file(const std::string& path);
// The same for a patch given as text, its relative paths taken from `folder`.
PatchFile read_patch_text(const std::string& text, const std::string& name, const std::string& folder);

}  // namespace sehost::patch
