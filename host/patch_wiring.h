// The rules every connection of a patch keeps, wherever the patch comes
// from (built in code, read from a patch file): it goes from an audio
// output to an audio input, and each input slot is fed by one connection.
// A repeating input takes several, each on a slot of its own: the next
// copy's slot is the first one nothing feeds.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "patch.h"
#include "ports.h"

namespace host {

// What keeps a port from being one end of a connection.
enum class WireEndFault {
    none,
    wrong_direction,  // an input where the connection starts, an output where it ends
    not_audio,        // a value pin, or a slot with no pin behind it
};
// Port `port` as the start of a connection (an audio output) or its end (an audio input).
WireEndFault wire_start_fault(const Port& port);
WireEndFault wire_end_fault(const Port& port);

// The input slots fed so far, each with what feeds it (a connection's
// place in a file, say, for messages).
class FedInputs {
public:
    // Marks `input` fed by `by`; false, and nothing changed, when it is fed already.
    bool feed(const PatchPin& input, const std::string& by = {});
    // What feeds `input`; null when nothing does.
    const std::string* fed_by(const PatchPin& input) const;
    // The slot one more connection to a repeating input takes: `first`'s
    // slot when free, else the first free one from `past` on (the slots
    // past the described ones are the input's further copies).
    int32_t free_slot(const PatchPin& first, int32_t past) const;

private:
    std::map<std::pair<int, int32_t>, std::string> fed_;
};

}  // namespace host
