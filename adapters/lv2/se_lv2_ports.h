// How a module's pins become the ports of an LV2 plug-in: one port per
// slot, in the format's slot layout (se_slot_layout.h), a repeating input
// given a declared number of ports. The plug-in lays out the ports it
// drives and the ports its Turtle describes with this, so the index the
// host uses and the slot the adapter drives always agree. Header-only;
// allocates (called when a bundle is written and at instantiate, never on
// the audio thread).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "SEPinTable.h"
#include "se_pin_description.h"
#include "se_slot_layout.h"

namespace selv2 {

// What LV2 needs and the module's description does not say: each pin's
// hints from its row (a control, its range, its unit, its symbol), and how
// many ports a repeating input gets, from the table's last row.
struct Lv2Declarations {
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
inline Lv2Declarations lv2Declarations(const SEPinRows& rows) {
    Lv2Declarations declared;
    for (size_t i = 0; i < rows.count; ++i)
        declared.hints.push_back(rows.rows[i].hints);
    if (rows.count > 0) declared.duplicates = rows.rows[rows.count - 1].hints.fixed_copies;
    return declared;
}

// The most ports a repeating row may ask for (SEPinRow::fixedCopies): a
// host lists every one of them to its user.
constexpr int32_t kMostFixedCopies = 256;

enum class Lv2PortKind { audio_input, audio_output, control_input, control_output };

struct Lv2Port {
    int32_t slot = 0;         // the module's pin slot, also the LV2 port index
    int32_t description = 0;  // the description behind the slot
    bool repeated = false;    // a further copy of a repeating description (its variable is the framework's)
    Lv2PortKind kind = Lv2PortKind::audio_input;
    int32_t datatype = PLUG_AUDIO;  // a control of an audio pin fills its buffer with the value
    std::string symbol;       // a valid LV2 symbol from the pin's name
    std::string name;
    bool has_default = false; // the default a host writes (SEPinDescription::defaultToWrite)
    double default_value = 0;
    bool has_range = false;
    double minimum = 0, maximum = 0;
    SEPinUnit unit = SEPinUnit::none;
};

// "Pos. Scale" -> "pos_scale": ASCII letters (lower case) and digits, every
// other run of characters one '_', none at either end; a leading digit or
// nothing at all gets a "pin_" in front.
inline std::string lv2Symbol(const std::string& name) {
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

// Whether LV2 accepts `symbol` as a port symbol: a letter or '_', then
// letters, digits and '_'.
inline bool isLv2Symbol(const std::string& symbol) {
    if (symbol.empty() || (symbol[0] >= '0' && symbol[0] <= '9')) return false;
    for (char c : symbol)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// A pin's port symbol: the one its row gives, else one made from its name.
// LV2 hosts save projects by symbol: a row that gives one keeps it across a
// rename of the pin.
inline std::string portSymbol(const SEPinDescription& pin, const Lv2Declarations& declared) {
    const SEControlHints* hints = declared.of(pin);
    if (hints != nullptr && hints->symbol != nullptr && isLv2Symbol(hints->symbol)) return hints->symbol;
    return lv2Symbol(pin.name);
}

inline bool isControl(const SEPinDescription& pin, const Lv2Declarations& declared) {
    if (pin.datatype != PLUG_AUDIO) return true;
    const SEControlHints* hints = declared.of(pin);
    return pin.direction == DIR_IN && hints != nullptr && hints->control;
}

// The range of a control: its description's, else its row's.
inline SEPinRange lv2Range(const SEPinDescription& pin, const Lv2Declarations& declared) {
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
// to 1..kMostFixedCopies here; lv2Faults refuses a count outside).
inline std::vector<Lv2Port> layOutLv2Ports(const std::vector<SEPinDescription>& pins, const Lv2Declarations& declared) {
    const int32_t repeating = seRepeatingDescription(pins);
    const int32_t copies = std::clamp(declared.duplicates, 1, kMostFixedCopies);
    const int32_t slots = seDescribedSlots(pins) + (repeating >= 0 ? copies - 1 : 0);
    const std::vector<SESlotBinding> bindings = seSlotBindings(pins, slots);
    std::vector<Lv2Port> ports;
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
        Lv2Port port;
        port.slot = slot;
        port.description = d;
        port.repeated = bindings[static_cast<size_t>(slot)].repeated;
        port.datatype = pin.datatype;
        port.name = d == repeating && declared.duplicates > 1 ? pin.name + " " + std::to_string(slot - seDescribedSlots(pins) + 2) : pin.name;
        port.symbol = unique(portSymbol(pin, declared));
        const bool control = isControl(pin, declared);
        if (pin.direction == DIR_OUT) port.kind = control ? Lv2PortKind::control_output : Lv2PortKind::audio_output;
        else port.kind = control ? Lv2PortKind::control_input : Lv2PortKind::audio_input;
        port.has_default = pin.defaultToWrite(port.default_value);
        const SEPinRange range = lv2Range(pin, declared);
        port.has_range = range.given && range.ok;
        port.minimum = range.low;
        port.maximum = range.high;
        if (const SEControlHints* hints = declared.of(pin)) port.unit = hints->unit;
        ports.push_back(port);
    }
    return ports;
}

// What keeps these pins from being described to an LV2 host, each naming
// the pin: a default or range the format's rule cannot read, a control
// range upside down, a symbol a row gives that LV2 does not accept, or a
// given symbol that two pins would share.
inline std::vector<std::string> lv2Faults(const std::vector<SEPinDescription>& pins, const Lv2Declarations& declared) {
    std::vector<std::string> faults;
    std::vector<std::pair<std::string, bool>> symbols;  // each pin's, and whether its row gave it
    for (const SEPinDescription& pin : pins) {
        const std::string named = "pin \"" + pin.name + "\": ";
        for (const std::string& fault : pin.textFaults()) faults.push_back(named + fault);
        const SEPinRange range = lv2Range(pin, declared);
        if (!range.ok) faults.push_back(named + range.error);
        const SEControlHints* hints = declared.of(pin);
        if (hints != nullptr && hints->symbol != nullptr && !isLv2Symbol(hints->symbol))
            faults.push_back(named + "its symbol \"" + hints->symbol +
                             "\" is not an LV2 symbol (a letter or _, then letters, digits and _)");
        // Symbols made from names get a number when they meet; a symbol a row
        // gives is kept as given, so it must meet no other.
        const std::string symbol = portSymbol(pin, declared);
        const bool given = hints != nullptr && hints->symbol != nullptr;
        for (const auto& [earlier, earlier_given] : symbols)
            if (earlier == symbol && (given || earlier_given))
                faults.push_back(named + "its symbol \"" + symbol + "\" is an earlier pin's too");
        symbols.emplace_back(symbol, given);
    }
    const int32_t repeating = seRepeatingDescription(pins);
    if (repeating >= 0 && (declared.duplicates < 1 || declared.duplicates > kMostFixedCopies))
        faults.push_back("pin \"" + pins[static_cast<size_t>(repeating)].name + "\": its " +
                         std::to_string(declared.duplicates) + " fixed copies are not 1 to " +
                         std::to_string(kMostFixedCopies));
    return faults;
}

}  // namespace selv2
