// The Turtle of an LV2 bundle, written by the plug-in from its own ports:
// manifest.ttl (where the binary is) and the plug-in's description (its
// class, name, and every port with its default, range, unit and whether it
// takes whole numbers, then the port that switches it off). Header-only; allocates (never on the audio thread).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "se_port_plan.h"
#include "se_pin_types.h"

namespace selv2 {

inline std::string turtleString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// A Turtle number that reads back as the same double.
inline std::string turtleNumber(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    std::string s = text;
    if (s.find_first_of(".eE") == std::string::npos) s += ".0";
    return s;
}

// The LV2 unit of a pin's unit, or null.
inline const char* lv2Unit(SEPinUnit unit) {
    switch (unit) {
    case SEPinUnit::hertz: return "units:hz";
    case SEPinUnit::samples: return "units:frame";
    case SEPinUnit::decibels: return "units:db";
    case SEPinUnit::seconds: return "units:s";
    case SEPinUnit::none: break;
    }
    return nullptr;
}

inline std::string lv2ManifestTurtle(const std::string& uri, const std::string& binary_name) {
    return "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n"
           "<" + uri + ">\n    a lv2:Plugin ;\n    lv2:binary <" + binary_name + ".so> ;\n"
           "    rdfs:seeAlso <" + binary_name + ".ttl> .\n";
}

struct Lv2PluginFacts {
    std::string uri, plugin_class = "Plugin", name, about;
    std::string version;  // the project's "major.minor.micro"
    std::string vendor;   // who makes it
    std::string contact;  // the vendor's web address or e-mail address; may be empty
    bool contact_is_email = false;
    bool has_enabled = false;  // a port a host switches the plug-in off with (lv2:enabled), after the module's
};

// The symbol of the lv2:enabled port: "enabled", or, where a pin has it,
// the first of "enabled_2", "enabled_3", ... that none has.
inline std::string lv2EnabledSymbol(const std::vector<seface::Port>& ports) {
    const auto taken = [&ports](const std::string& symbol) {
        for (const seface::Port& port : ports)
            if (port.symbol == symbol) return true;
        return false;
    };
    std::string symbol = "enabled";
    for (int n = 2; taken(symbol); ++n) symbol = "enabled_" + std::to_string(n);
    return symbol;
}

// The plug-in's maker as LV2 hosts read it: a doap:maintainer with a name
// and a homepage or mailbox. Empty without a vendor.
inline std::string lv2MaintainerTurtle(const Lv2PluginFacts& facts) {
    if (facts.vendor.empty()) return {};
    std::string ttl = " ;\n    doap:maintainer [\n        foaf:name " + turtleString(facts.vendor);
    if (!facts.contact.empty())
        ttl += std::string(" ;\n        ") + (facts.contact_is_email ? "foaf:mbox <mailto:" : "foaf:homepage <") +
               facts.contact + ">";
    return ttl + "\n    ]";
}

// LV2 numbers a plug-in's releases by minor and micro version (a host takes
// the higher pair as the newer plug-in); both come from the project's
// version. Empty when the version has no such numbers.
inline std::string lv2VersionTurtle(const std::string& version) {
    unsigned major = 0, minor = 0, micro = 0;
    if (std::sscanf(version.c_str(), "%u.%u.%u", &major, &minor, &micro) != 3) return {};
    return " ;\n    lv2:minorVersion " + std::to_string(minor) + " ;\n    lv2:microVersion " + std::to_string(micro);
}

inline std::string lv2PluginTurtle(const Lv2PluginFacts& facts, const std::vector<seface::Port>& ports) {
    bool units = false, logarithmic = false;
    for (const seface::Port& port : ports) {
        units = units || lv2Unit(port.unit) != nullptr;
        logarithmic = logarithmic || port.logarithmic;
    }
    std::string ttl = "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                      "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
                      "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n";
    if (logarithmic) ttl += "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n";
    ttl += "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n";
    if (units) ttl += "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n";
    // A doap:Project too: its maker is a doap:maintainer.
    ttl += "\n<" + facts.uri + ">\n    a lv2:Plugin" + (facts.plugin_class != "Plugin" ? ", lv2:" + facts.plugin_class : "") +
           (facts.vendor.empty() ? "" : ", doap:Project") +
           " ;\n    doap:name " + turtleString(facts.name) + " ;\n    rdfs:comment " + turtleString(facts.about) +
           lv2VersionTurtle(facts.version) + lv2MaintainerTurtle(facts) + " ;\n    lv2:optionalFeature lv2:hardRTCapable ;\n    lv2:port ";
    for (size_t i = 0; i < ports.size(); ++i) {
        const seface::Port& port = ports[i];
        const bool input = port.kind == SESlotRole::audio_input || port.kind == SESlotRole::control_input;
        const bool audio = port.kind == SESlotRole::audio_input || port.kind == SESlotRole::audio_output;
        ttl += std::string(i ? " , " : "") + "[\n        a lv2:" + (input ? "InputPort" : "OutputPort") + " , lv2:" +
               (audio ? "AudioPort" : "ControlPort") + " ;\n        lv2:index " + std::to_string(port.slot) +
               " ;\n        lv2:symbol " + turtleString(port.symbol) + " ;\n        lv2:name " + turtleString(port.name);
        if (!audio && input && port.has_default) ttl += " ;\n        lv2:default " + turtleNumber(port.default_value);
        // An output's range tells a host how to show it (a meter, a lamp).
        if (!audio && port.has_range)
            ttl += " ;\n        lv2:minimum " + turtleNumber(port.minimum) + " ;\n        lv2:maximum " +
                   turtleNumber(port.maximum);
        if (!audio && lv2Unit(port.unit) != nullptr) ttl += std::string(" ;\n        units:unit ") + lv2Unit(port.unit);
        // A whole-number pin, read or written by the host: its control says so either way.
        const SEPinTypeInfo* type = sePinType(port.datatype);
        if (!audio && type != nullptr && type->whole) ttl += " ;\n        lv2:portProperty lv2:integer";
        if (!audio && port.logarithmic) ttl += " ;\n        lv2:portProperty pprops:logarithmic";
        ttl += "\n    ]";
    }
    // Off passes the input through (the bypass of every format); it is no pin of the module.
    if (facts.has_enabled)
        ttl += std::string(ports.empty() ? "" : " , ") + "[\n        a lv2:InputPort , lv2:ControlPort ;\n        lv2:index " +
               std::to_string(ports.size()) + " ;\n        lv2:symbol " + turtleString(lv2EnabledSymbol(ports)) +
               " ;\n        lv2:name \"Enabled\" ;\n        lv2:default 1.0 ;\n        lv2:minimum 0.0 ;\n        lv2:maximum 1.0"
               " ;\n        lv2:designation lv2:enabled ;\n        lv2:portProperty lv2:toggled , lv2:integer\n    ]";
    return ttl + " .\n";
}

}  // namespace selv2
