// How a module's pins become the ports of an LV2 plug-in: one port per
// slot, in slot order. The Turtle generator and the adapter inside the
// plug-in both lay the ports out with this, so the index the host uses and
// the slot the adapter drives always agree. Header-only; allocates (called
// when a bundle is written and at instantiate, never on the audio thread).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "SEConstants.h"

namespace sehost::core {

// A pin description as the module gives it (texts copied).
struct Lv2Pin {
    std::string name;
    int32_t direction = DIR_IN;
    int32_t datatype = PLUG_AUDIO;
    std::string default_value;
    std::string datatype_extra;
    int32_t flags = 0;
    void* variable = nullptr;
};

// What LV2 needs and the module's description does not say, declared in
// the module's folder.
struct Lv2Declarations {
    std::vector<std::string> controls;  // audio inputs a user sets (every value pin is one anyway)
    // "Pin=LOW,HIGH": a control's range where its description gives none.
    std::vector<std::string> ranges;
    int32_t duplicates = 2;             // ports for an auto-duplicated input, the first included
};

// The declarations as the build hands them to a bundle's code: two
// null-terminated lists of texts and a count.
inline Lv2Declarations lv2Declarations(const char* const* controls, const char* const* ranges, int32_t duplicates) {
    Lv2Declarations declared;
    for (; *controls != nullptr; ++controls) declared.controls.push_back(*controls);
    for (; *ranges != nullptr; ++ranges) declared.ranges.push_back(*ranges);
    declared.duplicates = duplicates;
    return declared;
}

// A pin description of our host library (or anything with its fields) as an Lv2Pin.
template <class Description>
Lv2Pin lv2PinOf(const Description& d) {
    Lv2Pin pin;
    pin.name = d.name;
    pin.direction = d.direction;
    pin.datatype = d.datatype;
    pin.default_value = d.default_value;
    pin.datatype_extra = d.datatype_extra;
    pin.flags = d.flags;
    return pin;
}

enum class Lv2PortKind { audio_input, audio_output, control_input, control_output };

struct Lv2Port {
    int32_t slot = 0;         // the module's pin slot, also the LV2 port index
    int32_t description = 0;  // the description behind the slot
    Lv2PortKind kind = Lv2PortKind::audio_input;
    int32_t datatype = PLUG_AUDIO;  // a control of an audio pin fills its buffer with the value
    std::string symbol;       // a valid LV2 symbol from the pin's name
    std::string name;
    double default_value = 0;
    bool has_range = false;
    double minimum = 0, maximum = 0;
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

// "range LOW,HIGH" (the description's text) or "LOW,HIGH".
inline bool parseRange(const std::string& text, double& low, double& high) {
    const char* at = text.c_str();
    if (text.rfind("range", 0) == 0) at += 5;
    char* end = nullptr;
    low = std::strtod(at, &end);
    if (end == at) return false;
    while (*end == ' ') ++end;
    if (*end != ',') return false;
    at = end + 1;
    high = std::strtod(at, &end);
    if (end == at) return false;
    while (*end == ' ') ++end;
    return *end == '\0' && low == low && high == high && low < high;
}

inline bool isControl(const Lv2Pin& pin, const Lv2Declarations& declared) {
    if (pin.datatype != PLUG_AUDIO) return true;
    if (pin.direction != DIR_IN) return false;
    for (const std::string& name : declared.controls)
        if (name == pin.name) return true;
    return false;
}

// The ports for these descriptions: audio-side descriptions take slots in
// order; an auto-duplicated last one takes `duplicates` slots in all.
inline std::vector<Lv2Port> layOutLv2Ports(const std::vector<Lv2Pin>& pins, const Lv2Declarations& declared) {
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
    for (size_t d = 0; d < pins.size(); ++d) {
        const Lv2Pin& pin = pins[d];
        if (!sePinOnAudioSide(pin.flags)) continue;
        const bool repeats = d + 1 == pins.size() && (pin.flags & PIN_FLAG_AUTO_DUPLICATE) != 0;
        const int32_t copies = repeats ? (declared.duplicates > 0 ? declared.duplicates : 1) : 1;
        for (int32_t copy = 0; copy < copies; ++copy) {
            Lv2Port port;
            port.slot = static_cast<int32_t>(ports.size());
            port.description = static_cast<int32_t>(d);
            port.datatype = pin.datatype;
            port.name = copies > 1 ? pin.name + " " + std::to_string(copy + 1) : pin.name;
            port.symbol = unique(lv2Symbol(pin.name));
            const bool control = isControl(pin, declared);
            if (pin.direction == DIR_OUT) port.kind = control ? Lv2PortKind::control_output : Lv2PortKind::audio_output;
            else port.kind = control ? Lv2PortKind::control_input : Lv2PortKind::audio_input;
            char* end = nullptr;
            const double value = std::strtod(pin.default_value.c_str(), &end);
            port.default_value = !pin.default_value.empty() && *end == '\0' && value == value ? value : 0.0;
            port.has_range = parseRange(pin.datatype_extra, port.minimum, port.maximum);
            for (const std::string& range : declared.ranges)
                if (!port.has_range && range.rfind(pin.name + "=", 0) == 0)
                    port.has_range = parseRange(range.substr(pin.name.size() + 1), port.minimum, port.maximum);
            ports.push_back(port);
        }
    }
    return ports;
}

}  // namespace sehost::core
