// The port model: which pin slots of an instance are audio inputs and
// outputs, which carry values, and which description each slot is bound to.
// Computed once from the descriptions and the pin count (at open), and the
// one answer every client asks, in CLAP's count/get shape.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plugin_library.h"
#include "se_slot_role.h"

namespace host {

// A slot of an instance as our host lays it out: its role (a value pin
// written by the host is a control input; a slot past the descriptions
// that nothing repeats is unbound) and the description behind it.
struct Port {
    int32_t slot = 0;          // the pin number: the index of HOST_* requests and pin-state events
    SESlotRole kind = SESlotRole::unbound;
    PinDescription description;  // the description bound to the slot (empty when unbound)
    bool repeats = false;      // a slot past the descriptions, repeating the auto-duplicating last one
    bool input() const { return kind == SESlotRole::audio_input || kind == SESlotRole::control_input; }
    bool audio() const { return kind == SESlotRole::audio_input || kind == SESlotRole::audio_output; }
    const std::string& name() const { return description.name; }
};

class Ports {
public:
    // The most slots a host opens an instance with (a repeating pin's slots
    // included): past it, a slot number names nothing.
    static constexpr int32_t kMostSlots = 4096;

    Ports() = default;
    // Audio-side descriptions take slots 0, 1, ... in order; slots past them
    // repeat the last one when it auto-duplicates, else stay unbound.
    // Descriptions of the GUI side only take no slot. A pin count of 0 or
    // less lays out no slot.
    static Ports lay_out(const std::vector<PinDescription>& descriptions, int32_t pin_count);
    // The slots a host builds for these descriptions unless told otherwise: one per audio-side description.
    static int32_t default_pin_count(const std::vector<PinDescription>& descriptions);

    int32_t slots() const { return static_cast<int32_t>(all_.size()); }
    const Port& slot(int32_t slot) const { return all_.at(static_cast<size_t>(slot)); }
    const std::vector<Port>& all() const { return all_; }

    int32_t count(SESlotRole kind) const;
    // The index-th port of that kind, in slot order.
    const Port& get(SESlotRole kind, int32_t index) const;
    // The ports of that kind, in slot order.
    std::vector<const Port*> of(SESlotRole kind) const;

    // The slot of a description, when it has one.
    std::optional<int32_t> slot_of_description(int32_t description_index) const;
    // The description that repeats over every slot past the others, if any.
    const PinDescription* repeating() const { return repeating_ ? &*repeating_ : nullptr; }

    // The port a user names: a pin name (the first slot of that name) or a
    // slot number. With `extend`, a slot number past the laid-out ones that
    // the repeating description would take is also accepted (the caller
    // then opens with more slots). Null when nothing matches.
    std::optional<Port> find(const std::string& name, bool extend = false) const;

private:
    std::vector<Port> all_;
    std::optional<PinDescription> repeating_;
};

}  // namespace host
