/*
 * Checks which ports may start or end a connection and records, by module and slot, what feeds
 * each input, so that a second connection to the same slot is noticed.
 */
#include "patch_wiring.h"

namespace host {

WireEndFault wire_start_fault(const Port& port) {
    if (port.input()) return WireEndFault::wrong_direction;
    return port.kind == SESlotRole::audio_output ? WireEndFault::none : WireEndFault::not_audio;
}

WireEndFault wire_end_fault(const Port& port) {
    if (port.kind == SESlotRole::audio_output || port.kind == SESlotRole::value_output) return WireEndFault::wrong_direction;
    return port.kind == SESlotRole::audio_input ? WireEndFault::none : WireEndFault::not_audio;
}

bool FedInputs::feed(const PatchPin& input, const std::string& by) {
    return fed_.emplace(std::make_pair(input.module, input.slot), by).second;
}

const std::string* FedInputs::fed_by(const PatchPin& input) const {
    const auto fed = fed_.find({input.module, input.slot});
    return fed == fed_.end() ? nullptr : &fed->second;
}

int32_t FedInputs::free_slot(const PatchPin& first, int32_t past) const {
    // With first.slot 2, past 4 and slots 2 and 4 fed, the search goes 2, 4, 5; slot 3, before
    // past, is never tried.
    int32_t slot = first.slot;
    while (fed_.count({first.module, slot}) != 0) slot = slot < past ? past : slot + 1;
    return slot;
}

}  // namespace host
