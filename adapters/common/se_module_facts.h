// What every instance of a binary's module shares, whatever format shows
// it: the port plan, the parameters a host sets (and saves), the value
// outputs it reads, the audio buses, the name. Read once, from an
// instance made for that.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "SEModuleMain.h"
#include "SEPinTable.h"
#include "se_engine.h"
#include "se_module_identity.h"
#include "se_parameters.h"
#include "se_port_plan.h"

namespace seface {

// What a module is to a DAW, which files it under: the format's plug-in
// class (LV2), sub-category (VST3) and features (CLAP) follow from it.
enum class ModuleCategory { effect, generator, analyser };

// The category the module declares, or by its audio inputs: one without
// any makes sound of its own.
inline ModuleCategory categoryOf(const char* declared, bool has_audio_input) {
    const std::string category = declared;
    if (category == "generator") return ModuleCategory::generator;
    if (category == "analyser") return ModuleCategory::analyser;
    if (category == "effect") return ModuleCategory::effect;
    return has_audio_input ? ModuleCategory::effect : ModuleCategory::generator;
}

// The project's contact as a web address or an e-mail address: a text
// without "://" holding an @ is an e-mail address.
inline bool contactIsEmail(const std::string& contact) {
    return contact.find("://") == std::string::npos && contact.find('@') != std::string::npos;
}

struct ModuleFacts {
    std::vector<Port> ports;
    std::vector<Parameter> parameters;  // the module's controls
    bool has_bypass = false;            // a DAW's bypass: a module with an audio output and a control has one
    std::vector<Parameter> settable;    // what a host sets (and saves): the controls, then the bypass
    std::vector<Parameter> readouts;    // what the module sets: its value outputs
    std::vector<Parameter> all;         // the settable ones, then the readouts, as a DAW lists them
    std::vector<int32_t> inputs, outputs;  // the slots of the audio buses, in order
    std::string name;
    ModuleCategory category = ModuleCategory::effect;
    bool ok = false;
};

inline SEMod_struct_base2* makeInstance(HostCallback callback, void* host) {
    return static_cast<SEMod_struct_base2*>(makeModule(0, SE_AUDIO_MODULE_TYPE, callback, host));
}

// The facts of the module an engine has made.
inline ModuleFacts readFacts(SEEngine& engine) {
    ModuleFacts f;
    const std::vector<SEPinDescription> pins = engine.descriptions();
    f.ports = portPlan(pins, portDeclarations(seModulePinRows()));
    f.parameters = parameters(f.ports);
    // A value pin whose default no host can read starts where the module
    // put it: its own value, which a host never overwrites.
    for (Parameter& p : f.parameters) {
        const Port& port = f.ports[static_cast<size_t>(p.slot)];
        if (port.has_default || !sePinHoldsValue(port.datatype)) continue;
        const double own = seReadPinValue(port.datatype, pins[static_cast<size_t>(port.description)].variable_address);
        if (std::isfinite(own)) {
            p.minimum = std::min(p.minimum, own);
            p.maximum = std::max(p.maximum, own);
            p.default_plain = own;
            if (p.steps > 0) p.steps = static_cast<int32_t>(std::min(p.maximum - p.minimum, 2147483646.0));
        }
    }
    f.readouts = readouts(f.ports, f.parameters);
    for (const Port& port : f.ports) {
        if (port.kind == SESlotRole::audio_input) f.inputs.push_back(port.slot);
        if (port.kind == SESlotRole::audio_output) f.outputs.push_back(port.slot);
    }
    f.settable = f.parameters;
    // A module with nothing to set shows a DAW nothing to automate, no
    // bypass of its own either: the DAW's bypass serves it. (A lone on/off
    // parameter is also one a host's checks cannot see change: the CLAP
    // community's validator draws the value it already has.)
    f.has_bypass = !f.outputs.empty() && !f.parameters.empty();
    if (f.has_bypass) {
        std::vector<Parameter> taken = f.parameters;
        taken.insert(taken.end(), f.readouts.begin(), f.readouts.end());
        f.settable.push_back(bypassParameter(taken));
    }
    f.all = f.settable;
    f.all.insert(f.all.end(), f.readouts.begin(), f.readouts.end());
    SEModuleProperties texts{};
    getModuleProperties(0, &texts);
    f.name = texts.name != nullptr ? texts.name : seModuleName;
    f.category = categoryOf(seModuleCategory, !f.inputs.empty());
    f.ok = true;
    return f;
}

// The binary's module, read at the first call.
inline const ModuleFacts& moduleFacts() {
    static const ModuleFacts made = [] {
        SEEngine engine;
        return engine.create(makeInstance) ? readFacts(engine) : ModuleFacts{};
    }();
    return made;
}

// The index of the parameter with `id` in `parameters`, or -1.
inline int32_t indexOf(const std::vector<Parameter>& parameters, uint32_t id) {
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].id == id) return static_cast<int32_t>(i);
    return -1;
}

}  // namespace seface
