// How a module's controls become the parameters a DAW shows (in VST3 and
// CLAP alike), and how their values are saved. Every control input of the
// port plan (a value pin, or an audio input its row shows as a control) is
// one parameter:
//   - its id comes from the port's stable symbol (the one LV2 hosts save
//     by), so renaming a pin keeps the projects a DAW saved;
//   - its title is the pin's name, its unit the row's;
//   - its range is the pin's, in plain values; a whole-number pin has a
//     step count (one step per whole number of its range);
//   - its default is the row's;
//   - a row marked logarithmic (a frequency) is shown on that scale where
//     the format lets the plug-in say so (VST3's normalised values, LV2).
// Every value output is a read-only parameter the module sets, reported at
// the sample it changes. A module with an audio output has a bypass too.
// The state is every (settable) parameter's plain value in a little-endian blob with a
// version; a blob of another version, a short one or garbage is refused
// whole, before any parameter changes. Header-only; allocates (never on
// the audio thread).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "se_port_plan.h"
#include "se_pin_types.h"

namespace seface {

struct Parameter {
    uint32_t id = 0;          // stable: from the symbol
    int32_t slot = 0;         // the control's pin slot
    int32_t datatype = PLUG_FLOAT;
    std::string name;         // the pin's name (a repeated slot numbered)
    std::string symbol;
    double minimum = 0.0, maximum = 1.0;
    double default_plain = 0.0;
    int32_t steps = 0;        // 0: continuous; else the whole numbers of the range less one
    SEPinUnit unit = SEPinUnit::none;
    bool logarithmic = false;  // continuous, its range above 0, shown on a logarithmic scale
};

// FNV-1a of the symbol, held below 2^31 (VST3 keeps the ids above for hosts;
// CLAP takes any).
inline uint32_t parameterId(const std::string& symbol) {
    uint32_t hash = 2166136261u;
    for (unsigned char c : symbol) hash = (hash ^ c) * 16777619u;
    return hash & 0x7FFFFFFFu;
}

inline const char* unitText(SEPinUnit unit) {
    switch (unit) {
    case SEPinUnit::hertz: return "Hz";
    case SEPinUnit::samples: return "samples";
    case SEPinUnit::decibels: return "dB";
    case SEPinUnit::seconds: return "s";
    default: return "";
    }
}

// One parameter from a port of the plan. A control without a range gets
// one that holds 0, 1 and its default; a whole-number range is held to the
// type's bounds. Its id is the symbol's, or the next free one when an
// earlier parameter of `taken` has it.
inline Parameter parameterOf(const Port& port, const std::vector<Parameter>& taken) {
    Parameter p;
    p.slot = port.slot;
    p.datatype = port.datatype;
    p.name = port.name;
    p.symbol = port.symbol;
    p.unit = port.unit;
    p.default_plain = port.has_default && std::isfinite(port.default_value) ? port.default_value : 0.0;
    if (port.has_range && std::isfinite(port.minimum) && std::isfinite(port.maximum) && port.minimum < port.maximum) {
        p.minimum = port.minimum;
        p.maximum = port.maximum;
    } else {
        p.minimum = std::min(0.0, p.default_plain);
        p.maximum = std::max(1.0, p.default_plain);
    }
    const SEPinTypeInfo* type = sePinType(port.datatype);
    if (type != nullptr && type->whole) {
        p.minimum = std::ceil(std::max(p.minimum, type->lowest));
        p.maximum = std::floor(std::min(p.maximum, type->highest));
        if (p.maximum <= p.minimum) p.maximum = p.minimum + 1;
        p.steps = static_cast<int32_t>(std::min(p.maximum - p.minimum, 2147483646.0));
    }
    p.default_plain = std::clamp(p.default_plain, p.minimum, p.maximum);
    p.logarithmic = port.logarithmic && p.steps == 0 && p.minimum > 0;
    p.id = parameterId(p.symbol);
    for (bool clash = true; clash;) {
        clash = false;
        for (const Parameter& earlier : taken) clash = clash || earlier.id == p.id;
        if (clash) p.id = (p.id + 1) & 0x7FFFFFFFu;
    }
    return p;
}

// The parameters a host sets: every control input of a port plan, in slot order.
inline std::vector<Parameter> parameters(const std::vector<Port>& ports) {
    std::vector<Parameter> parameters;
    for (const Port& port : ports)
        if (port.kind == SESlotRole::control_input) parameters.push_back(parameterOf(port, parameters));
    return parameters;
}

// The read-only parameters the module sets: every value output, in slot
// order, their ids apart from those of `parameters`. Not saved in the state.
inline std::vector<Parameter> readouts(const std::vector<Port>& ports,
                                               const std::vector<Parameter>& parameters) {
    std::vector<Parameter> taken = parameters, readouts;
    for (const Port& port : ports)
        if (port.kind == SESlotRole::value_output && port.datatype != PLUG_AUDIO) {
            readouts.push_back(parameterOf(port, taken));
            taken.push_back(readouts.back());
        }
    return readouts;
}

// A DAW's bypass (se_bypass.h): an on/off parameter, off by default, its
// id from the symbol "bypass" and apart from the module's own (`taken`).
// It is no pin of the module: slot -1.
inline Parameter bypassParameter(const std::vector<Parameter>& taken) {
    Port port;
    port.slot = -1;
    port.datatype = PLUG_FLOAT;
    port.name = "Bypass";
    port.symbol = "bypass";
    port.has_default = true;
    port.default_value = 0.0;
    port.has_range = true;
    port.minimum = 0.0;
    port.maximum = 1.0;
    Parameter p = parameterOf(port, taken);
    p.steps = 1;
    return p;
}

// The state blob: "SEv3", version, count, then per parameter its id and its
// plain value as a 64-bit float, every number little-endian.
constexpr uint32_t kStateMagic = 0x33765345u;  // "SEv3" as bytes
constexpr uint32_t kStateVersion = 1;
constexpr size_t kStateHeader = 12, kStateEntry = 12;
// A blob longer than this is no state of ours.
constexpr size_t kMostStateBytes = kStateHeader + kStateEntry * 65536;

inline void putU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline uint32_t getU32(const uint8_t* in) {
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 | static_cast<uint32_t>(in[2]) << 16 |
           static_cast<uint32_t>(in[3]) << 24;
}

inline std::vector<uint8_t> stateBlob(const std::vector<Parameter>& parameters, const std::vector<double>& plain) {
    std::vector<uint8_t> blob;
    putU32(blob, kStateMagic);
    putU32(blob, kStateVersion);
    putU32(blob, static_cast<uint32_t>(parameters.size()));
    for (size_t i = 0; i < parameters.size(); ++i) {
        putU32(blob, parameters[i].id);
        uint64_t bits;
        const double value = i < plain.size() ? plain[i] : parameters[i].default_plain;
        std::memcpy(&bits, &value, sizeof bits);
        putU32(blob, static_cast<uint32_t>(bits));
        putU32(blob, static_cast<uint32_t>(bits >> 32));
    }
    return blob;
}

// Reads a blob into `plain` (one value per parameter): false, and `plain`
// untouched, for another magic or version, a count the bytes do not hold,
// bytes left over, or a value that is not a number. An id the blob names
// that no parameter has (a pin a later version added) is passed over; a
// parameter the blob does not name keeps its value.
inline bool readStateBlob(const std::vector<uint8_t>& blob, const std::vector<Parameter>& parameters,
                              std::vector<double>& plain) {
    if (blob.size() < kStateHeader || getU32(blob.data()) != kStateMagic || getU32(blob.data() + 4) != kStateVersion)
        return false;
    const uint32_t count = getU32(blob.data() + 8);
    if ((blob.size() - kStateHeader) % kStateEntry != 0 || (blob.size() - kStateHeader) / kStateEntry != count) return false;
    std::vector<double> read = plain;
    read.resize(parameters.size());
    for (uint32_t e = 0; e < count; ++e) {
        const uint8_t* entry = blob.data() + kStateHeader + kStateEntry * e;
        const uint32_t id = getU32(entry);
        const uint64_t bits = static_cast<uint64_t>(getU32(entry + 4)) | static_cast<uint64_t>(getU32(entry + 8)) << 32;
        double value;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value)) return false;
        for (size_t i = 0; i < parameters.size(); ++i)
            if (parameters[i].id == id) read[i] = std::clamp(value, parameters[i].minimum, parameters[i].maximum);
    }
    plain = read;
    return true;
}

}  // namespace seface
