// se_lv2_ttl: writes the Turtle files of a module's LV2 bundle from the
// module's own description, read from its plug-in file through the calls a
// host makes, and the few things LV2 needs besides, which the module's
// folder declares (its URI, its plug-in class, which audio inputs are
// controls, ranges its descriptions lack, how many ports a repeating input gets).
//
//   se_lv2_ttl PLUGIN BUNDLE_DIR --name NAME --uri URI [--class CLASS]
//              [--control PIN]... [--range PIN=LOW,HIGH]... [--duplicates N]
#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "host_instance.h"
#include "plugin_library.h"
#include "se_lv2_ports.h"

namespace {

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// A Turtle number that reads back as the same double.
std::string number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    std::string s = text;
    if (s.find_first_of(".eE") == std::string::npos) s += ".0";
    return s;
}

void write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"writes a module's LV2 Turtle files"};
    std::string plugin, bundle, name, uri, plugin_class = "Plugin";
    selv2::Lv2Declarations declared;
    app.add_option("plugin", plugin, "the module's plug-in file")->required();
    app.add_option("bundle", bundle, "the bundle folder")->required();
    app.add_option("--name", name, "the module's folder name (the binary is NAME.so)")->required();
    app.add_option("--uri", uri, "the plug-in's URI")->required();
    app.add_option("--class", plugin_class, "an LV2 plug-in class, e.g. AmplifierPlugin");
    app.add_option("--control", declared.controls, "an audio input a user sets");
    app.add_option("--range", declared.ranges, "PIN=LOW,HIGH for a control whose description has no range");
    app.add_option("--duplicates", declared.duplicates, "ports for an auto-duplicated input");
    CLI11_PARSE(app, argc, argv);
    try {
        auto library = sehost::PluginLibrary::load(plugin);
        const sehost::ModuleDescription module = sehost::describe_module(library->entries());
        sehost::Instance instance(library->entries());
        const std::vector<SEPinDescription> pins = instance.descriptions();
        // A default or range the format's rule cannot read has no Turtle.
        for (const SEPinDescription& pin : pins)
            for (const std::string& fault : pin.textFaults())
                throw std::runtime_error("pin \"" + pin.name + "\": " + fault);
        for (const SEPinDescription& pin : pins) {
            const SEPinRange range = selv2::lv2Range(pin, declared);
            if (!range.ok) throw std::runtime_error("pin \"" + pin.name + "\": " + range.error);
        }
        for (const std::string& control : declared.controls) {
            bool found = false;
            for (const auto& pin : pins) found = found || pin.name == control;
            if (!found) throw std::runtime_error("--control " + control + ": the module has no such pin");
        }
        const std::vector<selv2::Lv2Port> ports = selv2::layOutLv2Ports(pins, declared);

        std::ostringstream manifest;
        manifest << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                 << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n"
                 << "<" << uri << ">\n    a lv2:Plugin ;\n    lv2:binary <" << name << ".so> ;\n"
                 << "    rdfs:seeAlso <" << name << ".ttl> .\n";
        write(bundle + "/manifest.ttl", manifest.str());

        std::ostringstream ttl;
        ttl << "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
            << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
            << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n"
            << "<" << uri << ">\n    a lv2:Plugin" << (plugin_class != "Plugin" ? ", lv2:" + plugin_class : "") << " ;\n"
            << "    doap:name " << quoted(module.name) << " ;\n"
            << "    rdfs:comment " << quoted(module.about) << " ;\n"
            << "    lv2:optionalFeature lv2:hardRTCapable ;\n"
            << "    lv2:port ";
        for (size_t i = 0; i < ports.size(); ++i) {
            const selv2::Lv2Port& port = ports[i];
            const bool input = port.kind == selv2::Lv2PortKind::audio_input || port.kind == selv2::Lv2PortKind::control_input;
            const bool audio = port.kind == selv2::Lv2PortKind::audio_input || port.kind == selv2::Lv2PortKind::audio_output;
            ttl << (i ? " , " : "") << "[\n        a lv2:" << (input ? "InputPort" : "OutputPort") << " , lv2:"
                << (audio ? "AudioPort" : "ControlPort") << " ;\n        lv2:index " << port.slot
                << " ;\n        lv2:symbol " << quoted(port.symbol) << " ;\n        lv2:name " << quoted(port.name);
            if (!audio && input) {
                if (port.has_default) ttl << " ;\n        lv2:default " << number(port.default_value);
                if (port.has_range)
                    ttl << " ;\n        lv2:minimum " << number(port.minimum) << " ;\n        lv2:maximum "
                        << number(port.maximum);
            }
            // A whole-number pin, read or written by the host: its control says so either way.
            const SEPinTypeInfo* type = sePinType(port.datatype);
            if (!audio && type != nullptr && type->whole)
                ttl << " ;\n        lv2:portProperty lv2:integer";
            ttl << "\n    ]";
        }
        ttl << " .\n";
        write(bundle + "/" + name + ".ttl", ttl.str());
    } catch (const std::exception& e) {
        std::cerr << "se_lv2_ttl: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
