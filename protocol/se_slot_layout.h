// The slot layout: which pin description each pin slot of an instance is
// bound to. The framework's open binds its SEPin array with it, our host
// lays out its ports with it, and every face its format's ports: one rule.
//
// The rule. Descriptions are fetched in order from index 0 until the
// module answers false; each one of the audio side takes the next slot
// while slots remain (a GUI-only description takes none). The fetch comes
// before the slot test, so the description after the last bound one is
// asked for even when every slot is taken. Then the description before the
// one the walk stopped at is fetched again (index -1 when there was none):
// when it belongs to the audio side and carries PIN_FLAG_AUTO_DUPLICATE,
// it repeats over every slot still unbound. So only the table's last
// description can repeat, and a GUI-only last description repeats nothing.
// Slots left over stay unbound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "SEConstants.h"

// Walks the layout for `slots` slots. `fetch(index, description)` fills a
// description (anything with a `flags` field) and answers false, leaving it
// cleared, for an index without one; `bind(slot, index, description,
// repeated)` is told each bound slot in slot order. Answers the number of
// slots bound: slots from there on are unbound.
template <class Description, class Fetch, class Bind>
int32_t seLayOutSlots(int32_t slots, Fetch&& fetch, Bind&& bind) {
    Description description{};
    int32_t index = 0;
    int32_t slot = 0;
    while (fetch(index, description) && slot < slots) {
        if (sePinOnAudioSide(description.flags)) {
            bind(slot, index, description, false);
            ++slot;
        }
        ++index;
    }
    fetch(index - 1, description);
    if (sePinOnAudioSide(description.flags) && (description.flags & PIN_FLAG_AUTO_DUPLICATE) != 0)
        for (; slot < slots; ++slot) bind(slot, index - 1, description, true);
    return slot;
}

// What one slot is bound to.
struct SESlotBinding {
    int32_t description = -1;  // index of the description behind the slot; -1: unbound
    bool repeated = false;     // a slot past the descriptions, repeating the last one
};

// The same walk over descriptions already read (a vector of records with
// `flags`): one binding per slot.
template <class Description>
std::vector<SESlotBinding> seSlotBindings(const std::vector<Description>& descriptions, int32_t slots) {
    std::vector<SESlotBinding> bindings(static_cast<size_t>(slots > 0 ? slots : 0));
    seLayOutSlots<Description>(
        slots,
        [&](int32_t index, Description& d) {
            const bool found = index >= 0 && static_cast<size_t>(index) < descriptions.size();
            d = found ? descriptions[static_cast<size_t>(index)] : Description{};
            return found;
        },
        [&](int32_t slot, int32_t index, const Description&, bool repeated) {
            bindings[static_cast<size_t>(slot)] = SESlotBinding{index, repeated};
        });
    return bindings;
}

// Slots that the descriptions bind one to one (repeats not counted): the
// pin count a host gives unless told otherwise.
template <class Descriptions>
constexpr int32_t seDescribedSlots(const Descriptions& descriptions) {
    int32_t count = 0;
    for (const auto& d : descriptions) count += sePinOnAudioSide(d.flags) ? 1 : 0;
    return count;
}

// The description that repeats over any slot past the described ones, or -1.
template <class Description>
int32_t seRepeatingDescription(const std::vector<Description>& descriptions) {
    const int32_t described = seDescribedSlots(descriptions);
    const std::vector<SESlotBinding> one_more = seSlotBindings(descriptions, described + 1);
    return one_more.back().repeated ? one_more.back().description : -1;
}
