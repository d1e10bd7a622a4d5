// What a module's LV2 bundle says of each port beside the pin's own
// description: the stable symbol hosts save it by and the unit shown
// beside its control. Only the bundle holds them (they come from the pin
// table's rows, which no host application's record carries), so a tool
// that shows them reads the bundle's Turtle.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace sehost {

struct PortLabel {
    std::string symbol;
    std::string unit;  // "Hz", "samples", "dB", "s"; empty: none
    bool logarithmic = false;
};

struct PortLabels {
    std::string turtle;                    // the file read
    std::map<int32_t, PortLabel> by_slot;  // a port's index is the module's slot
};

// The module's LV2 bundle beside its binary (a build's `plugins/<name>.so`
// or `examples/<name>.so` and `lv2/<name>.lv2/<name>.ttl`), read; nothing
// when there is none (a Windows build has no LV2 bundle).
std::optional<PortLabels> port_labels_beside(const std::string& binary);

// The labels of the ports in an LV2 plug-in's Turtle text, as our bundles
// write it: one `[ ... ]` block per port. The host's on/off switch
// (lv2:enabled) is no pin and is left out.
std::map<int32_t, PortLabel> read_port_labels(const std::string& turtle);

}  // namespace sehost
