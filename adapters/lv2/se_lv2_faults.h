// What keeps a module from being described to an LV2 host. Header-only;
// allocates (called when a bundle is written, never on the audio thread).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "se_port_plan.h"

namespace selv2 {

// What keeps these pins from being described to an LV2 host, each naming
// the pin: a default or range the format's rule cannot read, a control
// range upside down, a symbol a row gives that LV2 does not accept, or a
// given symbol that two pins would share.
inline std::vector<std::string> lv2Faults(const std::vector<SEPinDescription>& pins, const seface::PortDeclarations& declared) {
    std::vector<std::string> faults;
    std::vector<std::pair<std::string, bool>> symbols;  // each pin's, and whether its row gave it
    for (const SEPinDescription& pin : pins) {
        const std::string named = "pin \"" + pin.name + "\": ";
        for (const std::string& fault : pin.textFaults()) faults.push_back(named + fault);
        const SEPinRange range = seface::controlRange(pin, declared);
        if (!range.ok) faults.push_back(named + range.error);
        const SEControlHints* hints = declared.of(pin);
        if (hints != nullptr && hints->symbol != nullptr && !seface::isSymbol(hints->symbol))
            faults.push_back(named + "its symbol \"" + hints->symbol +
                             "\" is not an LV2 symbol (a letter or _, then letters, digits and _)");
        // Symbols made from names get a number when they meet; a symbol a row
        // gives is kept as given, so it must meet no other.
        const std::string symbol = seface::portSymbol(pin, declared);
        const bool given = hints != nullptr && hints->symbol != nullptr;
        for (const auto& [earlier, earlier_given] : symbols)
            if (earlier == symbol && (given || earlier_given))
                faults.push_back(named + "its symbol \"" + symbol + "\" is an earlier pin's too");
        symbols.emplace_back(symbol, given);
    }
    const int32_t repeating = seRepeatingDescription(pins);
    if (repeating >= 0 && (declared.duplicates < 1 || declared.duplicates > seface::kMostFixedCopies))
        faults.push_back("pin \"" + pins[static_cast<size_t>(repeating)].name + "\": its " +
                         std::to_string(declared.duplicates) + " fixed copies are not 1 to " +
                         std::to_string(seface::kMostFixedCopies));
    return faults;
}

}  // namespace selv2
