/*
 * Builds the table of an instance's slots from its pin descriptions and answers questions about
 * it. lay_out fills the table in slot order, so a slot number is also its index there; the lookups
 * scan or index it without changing it. The repeating description is also kept apart, so that find
 * can make up a port beyond the table.
 */
#include "ports.h"

#include "se_slot_layout.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace host {
namespace {

SESlotRole kind_of(const PinDescription& pin) {
    const bool input = pin.direction == DIR_IN;
    if (pin.datatype == PLUG_AUDIO) return input ? SESlotRole::audio_input : SESlotRole::audio_output;
    return input ? SESlotRole::control_input : SESlotRole::value_output;
}

}  // namespace

int32_t Ports::default_pin_count(const std::vector<PinDescription>& descriptions) {
    return seDescribedSlots(descriptions);
}

Ports Ports::lay_out(const std::vector<PinDescription>& descriptions, int32_t pin_count) {
    Ports ports;
    const int32_t repeating = seRepeatingDescription(descriptions);
    if (repeating >= 0) {
        // Kept even when pin_count leaves no repeated slot, since find may still be asked to
        // extend the layout.
        ports.repeating_ = descriptions[static_cast<size_t>(repeating)];
        ports.repeating_->variable_address = nullptr;  // repeated slots have no variable of their own
    }
    const std::vector<SESlotBinding> bindings = seSlotBindings(descriptions, pin_count);
    for (int32_t slot = 0; slot < static_cast<int32_t>(bindings.size()); ++slot) {
        const SESlotBinding& binding = bindings[static_cast<size_t>(slot)];
        Port port;
        port.slot = slot;
        port.repeats = binding.repeated;
        if (binding.repeated) port.description = *ports.repeating_;
        else if (binding.description >= 0) port.description = descriptions[static_cast<size_t>(binding.description)];
        port.kind = binding.description >= 0 ? kind_of(port.description) : SESlotRole::unbound;
        ports.all_.push_back(port);
    }
    return ports;
}

int32_t Ports::count(SESlotRole kind) const {
    int32_t n = 0;
    for (const Port& port : all_) n += port.kind == kind;
    return n;
}

const Port& Ports::get(SESlotRole kind, int32_t index) const {
    // index drops only at ports of the wanted kind, because && skips the decrement for the others:
    // from 1, the first match lowers it to 0 and the second is returned.
    for (const Port& port : all_)
        if (port.kind == kind && index-- == 0) return port;
    throw HostError("no port " + std::to_string(index) + " of that kind");
}

std::vector<const Port*> Ports::of(SESlotRole kind) const {
    // The pointers lead into all_, so they must not outlive this object.
    std::vector<const Port*> result;
    for (const Port& port : all_)
        if (port.kind == kind) result.push_back(&port);
    return result;
}

std::optional<int32_t> Ports::slot_of_description(int32_t description_index) const {
    // Repeated slots share the description of the pin they copy; skipping them leaves that pin's
    // own slot.
    for (const Port& port : all_)
        if (!port.repeats && port.kind != SESlotRole::unbound && port.description.description_index == description_index)
            return port.slot;
    return std::nullopt;
}

std::optional<Port> Ports::find(const std::string& name, bool extend) const {
    // Names come before numbers: a pin named "3" wins over slot 3.
    for (const Port& port : all_)
        if (port.kind != SESlotRole::unbound && port.name() == name) return port;
    // Only plain digits pass; strtol alone would also take leading spaces and a sign.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    errno = 0;
    const long slot = std::strtol(name.c_str(), nullptr, 10);
    // Where long has 32 bits, too large a number shows as ERANGE; where it has 64, the second test
    // stops it before the cast to int32_t.
    if (errno == ERANGE || slot > INT32_MAX) return std::nullopt;
    if (slot < slots()) {
        if (all_[static_cast<size_t>(slot)].kind == SESlotRole::unbound) return std::nullopt;
        return all_[static_cast<size_t>(slot)];
    }
    // A slot of the repeating description: limited to what a host may sensibly open.
    if (!extend || !repeating_ || slot >= kMostSlots) return std::nullopt;
    // This port is built on the spot and is not in all_, so slot() does not know it.
    Port port;
    port.slot = static_cast<int32_t>(slot);
    port.description = *repeating_;
    port.repeats = true;
    port.kind = kind_of(port.description);
    return port;
}

}  // namespace host
