// The LV2 face of a module: compiled, with the module, into <name>.so of
// the module's LV2 bundle. It turns LV2's calls into the face driver's
// (se_face_driver.h): ports laid out by the port plan, each control that
// moved told as a static input of its new value (a control of an audio pin
// reaching the module as a buffer holding it), a connected audio input
// streaming and an unconnected one steady silence, value outputs written
// into their control ports at the end of a run, and the lv2:enabled port
// (after the module's) switching the bypass.
//
// instantiate allocates everything; run() allocates nothing, takes no lock
// and makes no system call, for any block length.
#include <lv2/core/lv2.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "se_face_driver.h"
#include "se_lv2_faults.h"
#include "se_lv2_turtle.h"
#include "se_module_facts.h"

namespace {

using seface::Port;

// The longest stretch handed to the module in one go; longer LV2 blocks are
// run as several. Also the block size the module is told.
constexpr int32_t kStretch = 4096;

class Lv2Instance {
public:
    static Lv2Instance* create(double rate);
    // The bundle's two Turtle files, from the module's description and pin
    // table; false and the reason when the format's rules cannot read them.
    static bool describeBundle(std::string& manifest, std::string& plugin, std::string& error);

    void connect(uint32_t port, void* data) {
        if (port < data_.size()) data_[port] = data;
    }
    // The lv2:enabled port, after the module's: off engages the bypass.
    size_t enabledPort() const { return facts_.ports.size(); }
    void activate();
    void run(uint32_t samples);

private:
    Lv2Instance() = default;
    // A settable parameter's value: a control's port, or for the bypass
    // the enabled port turned round (unconnected: enabled).
    float controlValue(size_t parameter) const {
        if (parameter >= facts_.parameters.size()) {
            const float* enabled = static_cast<const float*>(data_[enabledPort()]);
            return enabled != nullptr && !(*enabled >= 0.5f) ? 1.0f : 0.0f;
        }
        const float* value = static_cast<const float*>(data_[static_cast<size_t>(facts_.parameters[parameter].slot)]);
        return value != nullptr ? *value : static_cast<float>(facts_.parameters[parameter].default_plain);
    }
    bool controlsMoved() const;
    void tellControls();
    void reportValues(uint32_t samples);

    const seface::ModuleFacts& facts_ = seface::moduleFacts();
    seface::Driver driver_{facts_};
    std::vector<void*> data_;          // per port: the LV2 host's buffer or value, or null
    std::vector<float> last_control_;  // per parameter: the value last told
    bool told_ = false;                // controls told since activate
    bool activated_ = false;
};

Lv2Instance* Lv2Instance::create(double rate) {
    if (!seface::rateAccepted(rate) || !seface::moduleFacts().ok) return nullptr;  // a rate no module can work at
    auto* instance = new (std::nothrow) Lv2Instance();
    if (instance == nullptr) return nullptr;
    if (!instance->driver_.open(rate, kStretch)) {
        delete instance;
        return nullptr;
    }
    instance->data_.assign(instance->facts_.ports.size() + (instance->facts_.has_bypass ? 1 : 0), nullptr);
    instance->last_control_.assign(instance->facts_.settable.size(), 0.0f);
    return instance;
}

bool Lv2Instance::describeBundle(std::string& manifest, std::string& plugin, std::string& error) {
    SEEngine engine;
    if (!engine.create(seface::makeInstance)) {
        error = "the module could not be made";
        return false;
    }
    const std::vector<SEPinDescription> pins = engine.descriptions();
    const seface::PortDeclarations declared = seface::portDeclarations(seModulePinRows());
    for (const std::string& fault : selv2::lv2Faults(pins, declared)) error += (error.empty() ? "" : "; ") + fault;
    if (!error.empty()) return false;
    SEModuleProperties texts{};
    getModuleProperties(0, &texts);
    selv2::Lv2PluginFacts facts;
    facts.uri = seModuleUri;
    facts.plugin_class = seModuleLv2Class;
    facts.name = texts.name != nullptr ? texts.name : seModuleName;
    facts.about = texts.about != nullptr ? texts.about : "";
    facts.version = seModuleVersion;
    facts.vendor = seModuleVendor;
    facts.contact = seModuleContact;
    facts.contact_is_email = seface::contactIsEmail(facts.contact);
    facts.has_enabled = seface::moduleFacts().has_bypass;
    // A class the module does not refine is its category's.
    const seface::ModuleCategory category = seface::moduleFacts().category;
    if (facts.plugin_class == "Plugin" && category == seface::ModuleCategory::generator) facts.plugin_class = "GeneratorPlugin";
    if (facts.plugin_class == "Plugin" && category == seface::ModuleCategory::analyser) facts.plugin_class = "AnalyserPlugin";
    manifest = selv2::lv2ManifestTurtle(seModuleUri, seModuleName);
    plugin = selv2::lv2PluginTurtle(facts, seface::portPlan(pins, declared));
    return true;
}

// A second activation starts anew, as the host application resumes a module.
void Lv2Instance::activate() {
    if (activated_) driver_.resume();
    else driver_.retell();
    activated_ = true;
    told_ = false;
}

// A control that moved (by its bits: -0 and NaN count) is a static input
// of its new value from now on. The bypass starts where the enabled port
// stands, and fades when it moves.
void Lv2Instance::tellControls() {
    for (size_t i = 0; i < last_control_.size(); ++i) {
        const float value = controlValue(i);
        if (told_ && std::memcmp(&value, &last_control_[i], sizeof value) == 0) continue;
        last_control_[i] = value;
        if (i >= facts_.parameters.size() && !told_) driver_.setBypassNow(value);
        else driver_.postParameter(i, value, 0, 1);
    }
    told_ = true;
}

// Whether the next tellControls() has anything to tell.
bool Lv2Instance::controlsMoved() const {
    if (!told_) return true;
    for (size_t i = 0; i < last_control_.size(); ++i) {
        const float value = controlValue(i);
        if (std::memcmp(&value, &last_control_[i], sizeof value) != 0) return true;
    }
    return false;
}

void Lv2Instance::run(uint32_t samples) {
    if (samples == 0) return;
    const auto buffer = [this](int32_t slot) { return seface::BusBuffer{static_cast<float*>(data_[static_cast<size_t>(slot)])}; };
    const auto in = [&](size_t b) { return buffer(facts_.inputs[b]); };
    const auto out = [&](size_t b) { return buffer(facts_.outputs[b]); };
    if (!controlsMoved() && driver_.steady(static_cast<int32_t>(samples), in, out)) {
        driver_.runSteady(static_cast<int32_t>(samples));
    } else {
        driver_.beginCall();
        tellControls();
        driver_.process(static_cast<int32_t>(samples), in, out);
    }
    reportValues(samples);
}

// A value output (a float, int, short or byte the module writes) reaches
// the LV2 host as a control output holding its value at the end of the run.
void Lv2Instance::reportValues(uint32_t samples) {
    if (facts_.readouts.empty()) return;
    driver_.endCall(static_cast<int32_t>(samples));
    driver_.clearReadouts();
    for (size_t r = 0; r < facts_.readouts.size(); ++r)
        if (float* port = static_cast<float*>(data_[static_cast<size_t>(facts_.readouts[r].slot)]))
            *port = static_cast<float>(driver_.readoutValue(r));
}

// ---------------------------------------------------------------- the LV2 entry points

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const*) {
    try {
        return Lv2Instance::create(rate);
    } catch (...) {
        return nullptr;  // no exception leaves the library
    }
}

void connectPort(LV2_Handle instance, uint32_t port, void* data) { static_cast<Lv2Instance*>(instance)->connect(port, data); }
void activate(LV2_Handle instance) { static_cast<Lv2Instance*>(instance)->activate(); }
void run(LV2_Handle instance, uint32_t samples) { static_cast<Lv2Instance*>(instance)->run(samples); }
void deactivate(LV2_Handle) {}
void cleanup(LV2_Handle instance) { delete static_cast<Lv2Instance*>(instance); }
const void* extensionData(const char*) { return nullptr; }

const LV2_Descriptor descriptor = {seModuleUri, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData};

}  // namespace

extern "C" __attribute__((visibility("default"))) const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index == 0 ? &descriptor : nullptr;
}

// The bundle's files as the plug-in describes itself, for the build that
// writes them (se_lv2_ttl): file `index` (0 manifest.ttl, 1 the plug-in's
// own .ttl) as its name and text; false past the last. A description the
// format's rules cannot read gives a null name and the reason as text.
extern "C" __attribute__((visibility("default"))) bool se_lv2_bundle_file(uint32_t index, const char** name,
                                                                          const char** text) {
    static std::string names[2], texts[2], error;
    static bool described = false, ok = false;
    if (!described) {
        try {
            ok = Lv2Instance::describeBundle(texts[0], texts[1], error);
        } catch (...) {
            error = "out of memory";
        }
        names[0] = "manifest.ttl";
        names[1] = std::string(seModuleName) + ".ttl";
        described = true;
    }
    if (index > 1 || name == nullptr || text == nullptr) return false;
    *name = ok ? names[index].c_str() : nullptr;
    *text = ok ? texts[index].c_str() : error.c_str();
    return true;
}
