// How a module's pins become the ports every format shows: one port per
// slot, in the format's slot layout (se_slot_layout.h), a repeating input
// given a declared number of ports, each port with its role, its stable
// symbol, its default, range and unit. A face lays out the ports it drives
// and the ports it describes with this, so the index a host uses and the
// slot the face drives always agree. Header-only; allocates (called when
// a plug-in is described and when an instance is made, never on the audio
// thread).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "SEPinTable.h"
#include "se_pin_description.h"
#include "se_slot_layout.h"
#include "se_slot_role.h"

namespace seface {

// What a format needs and the module's description does not say: each pin's
// hints from its row (a control, its range, its unit, its symbol), and how
// many ports a repeating input gets, from the table's last row.
struct PortDeclarations {
    // By description index: row i of a pin table describes pin i, so a pin
    // finds its hints whatever it is called.
    std::vector<SEControlHints> hints;
    int32_t duplicates = SEControlHints::kDefaultCopies;  // ports for an auto-duplicated input, the first included

    const SEControlHints* of(const SEPinDescription& pin) const {
        const int32_t i = pin.description_index;
        return i >= 0 && static_cast<size_t>(i) < hints.size() ? &hints[static_cast<size_t>(i)] : nullptr;
    }
};

// The declarations of a module, from its rows. Only the last row may
// repeat (the slot layout ignores the flag elsewhere), so its count is the one.
inline PortDeclarations portDeclarations(const SEPinRows& rows) {
    PortDeclarations declared;
    for (size_t i = 0; i < rows.count; ++i)
        declared.hints.push_back(rows.rows[i].hints);
    if (rows.count > 0) declared.duplicates = rows.rows[rows.count - 1].hints.fixed_copies;
    return declared;
}

// The most ports a repeating row may ask for (SEPinRow::fixedCopies): a
// host lists every one of them to its user.
constexpr int32_t kMostFixedCopies = 256;

struct Port {
    int32_t slot = 0;         // the module's pin slot, also the port's index
    int32_t description = 0;  // the description behind the slot
    bool repeated = false;    // a further copy of a repeating description (its variable is the framework's)
    SESlotRole kind = SESlotRole::audio_input;
    int32_t datatype = PLUG_AUDIO;  // a control of an audio pin fills its buffer with the value
    std::string symbol;       // stable: its row's, or made from the pin's name
    std::string name;
    bool has_default = false; // the default a host writes (SEPinDescription::defaultToWrite)
    double default_value = 0;
    bool has_range = false;
    double minimum = 0, maximum = 0;
    SEPinUnit unit = SEPinUnit::none;
    bool logarithmic = false;  // a control shown on a logarithmic scale (its range above 0)
    bool made_by_arithmetic = false;  // an audio output that holds no subnormal while they are flushed
};

// "Pos. Scale" -> "pos_scale": ASCII letters (lower case) and digits, every
// other run of characters one '_', none at either end; a leading digit or
// nothing at all gets a "pin_" in front.
inline std::string symbolFromName(const std::string& name) {
    std::string symbol;
    for (char c : name) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (letter || digit) symbol += static_cast<char>(letter && c < 'a' ? c - 'A' + 'a' : c);
        else if (!symbol.empty() && symbol.back() != '_') symbol += '_';
    }
    while (!symbol.empty() && symbol.back() == '_') symbol.pop_back();
    if (symbol.empty() || (symbol[0] >= '0' && symbol[0] <= '9')) symbol = "pin_" + symbol;
    return symbol;
}

// Whether `symbol` is a port symbol (LV2's rule, the strictest of the
// formats'): a letter or '_', then
// letters, digits and '_'.
inline bool isSymbol(const std::string& symbol) {
    if (symbol.empty() || (symbol[0] >= '0' && symbol[0] <= '9')) return false;
    for (char c : symbol)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// A pin's port symbol: the one its row gives, else one made from its name.
// Hosts save projects by symbol (LV2's directly, the others by the ids made
// from it): a row that gives one keeps it across a
// rename of the pin.
inline std::string portSymbol(const SEPinDescription& pin, const PortDeclarations& declared) {
    const SEControlHints* hints = declared.of(pin);
    if (hints != nullptr && hints->symbol != nullptr && isSymbol(hints->symbol)) return hints->symbol;
    return symbolFromName(pin.name);
}

inline bool isControl(const SEPinDescription& pin, const PortDeclarations& declared) {
    if (pin.datatype != PLUG_AUDIO) return true;
    const SEControlHints* hints = declared.of(pin);
    return pin.direction == DIR_IN && hints != nullptr && hints->control;
}

// The range of a control: its description's, else its row's.
inline SEPinRange controlRange(const SEPinDescription& pin, const PortDeclarations& declared) {
    if (pin.range.given) return pin.range;
    const SEControlHints* hints = declared.of(pin);
    SEPinRange range;
    if (hints != nullptr && hints->has_range) {
        range.given = true;
        range.ok = hints->low <= hints->high;
        range.low = hints->low;
        range.high = hints->high;
        if (!range.ok) range.error = "its control range lies upside down";
    }
    return range;
}

// The ports for these descriptions: the slots of the format's layout, an
// auto-duplicated last description taking `duplicates` slots in all (held
// to 1..kMostFixedCopies here; a face refuses a count outside).
inline std::vector<Port> portPlan(const std::vector<SEPinDescription>& pins, const PortDeclarations& declared) {
    const int32_t repeating = seRepeatingDescription(pins);
    const int32_t copies = std::clamp(declared.duplicates, 1, kMostFixedCopies);
    const int32_t slots = seDescribedSlots(pins) + (repeating >= 0 ? copies - 1 : 0);
    const std::vector<SESlotBinding> bindings = seSlotBindings(pins, slots);
    std::vector<Port> ports;
    std::vector<std::string> symbols;
    auto unique = [&](std::string symbol) {
        std::string candidate = symbol;
        for (int n = 2;; ++n) {
            bool taken = false;
            for (const std::string& s : symbols) taken = taken || s == candidate;
            if (!taken) break;
            candidate = symbol + "_" + std::to_string(n);
        }
        symbols.push_back(candidate);
        return candidate;
    };
    for (int32_t slot = 0; slot < slots; ++slot) {
        const int32_t d = bindings[static_cast<size_t>(slot)].description;
        const SEPinDescription& pin = pins[static_cast<size_t>(d)];
        Port port;
        port.slot = slot;
        port.description = d;
        port.repeated = bindings[static_cast<size_t>(slot)].repeated;
        port.datatype = pin.datatype;
        port.name = d == repeating && declared.duplicates > 1 ? pin.name + " " + std::to_string(slot - seDescribedSlots(pins) + 2) : pin.name;
        port.symbol = unique(portSymbol(pin, declared));
        const bool control = isControl(pin, declared);
        if (pin.direction == DIR_OUT) port.kind = control ? SESlotRole::value_output : SESlotRole::audio_output;
        else port.kind = control ? SESlotRole::control_input : SESlotRole::audio_input;
        port.has_default = pin.defaultToWrite(port.default_value);
        const SEPinRange range = controlRange(pin, declared);
        port.has_range = range.given && range.ok;
        port.minimum = range.low;
        port.maximum = range.high;
        if (const SEControlHints* hints = declared.of(pin)) {
            port.unit = hints->unit;
            port.logarithmic = hints->logarithmic && control && port.has_range && port.minimum > 0;
            port.made_by_arithmetic = hints->made_by_arithmetic && port.kind == SESlotRole::audio_output;
        }
        ports.push_back(port);
    }
    return ports;
}

}  // namespace seface
