// What the VST3 face's three parts share (the component with its
// processor, SEVst3Component.cpp; the edit controller,
// SEVst3Controller.cpp; the factory and entry points, SEVst3Plugin.cpp):
// the module's facts, read once; class ids; texts in VST3's forms; the
// state's streams; and the record a host holds an interface by.
#pragma once

#include "vst3_c_api.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "SEModuleMain.h"
#include "SEModule_base.h"
#include "SEPinTable.h"
#include "se_engine.h"
#include "se_lv2_ports.h"
#include "se_samples.h"
#include "se_shared_outputs.h"
#include "se_vst3_module_facts.h"
#include "se_vst3_parameters.h"

namespace sevst3 {

// Sample rates and block lengths an instance accepts.
inline constexpr double kLowestRate = 1.0, kHighestRate = 10.0e6;
inline constexpr int32_t kLongestBlock = 1 << 16;
// Events the module may have waiting (its own posts, parameter points); more are dropped.
inline constexpr size_t kEventCapacity = 4096;

inline bool sameId(const char* a, const char* b) { return std::memcmp(a, b, sizeof(Steinberg_TUID)) == 0; }

// A class id made from the plug-in's URI, stable from build to build.
inline void classId(const char* role, Steinberg_TUID out) {
    const std::string text = std::string(seVst3Uri) + "#" + role;
    uint64_t halves[2] = {14695981039346656037ull, 1099511628211ull * 31};
    for (uint64_t& hash : halves)
        for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
    for (int i = 0; i < 8; ++i) {
        out[i] = static_cast<char>(halves[0] >> (8 * i));
        out[8 + i] = static_cast<char>(halves[1] >> (8 * i));
    }
}

inline void copyText(char* out, size_t size, const std::string& text) {
    std::snprintf(out, size, "%s", text.c_str());
}

// UTF-8 into VST3's 128 UTF-16 units (a code point past the plane is a '?').
inline void copyText16(Steinberg_Vst_String128 out, const std::string& text) {
    size_t o = 0;
    for (size_t i = 0; i < text.size() && o + 1 < 128;) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t code = '?';
        size_t length = 1;
        if (c < 0x80) code = c;
        else if ((c >> 5) == 6 && i + 1 < text.size()) code = (c & 0x1Fu) << 6 | (text[i + 1] & 0x3F), length = 2;
        else if ((c >> 4) == 14 && i + 2 < text.size())
            code = (c & 0x0Fu) << 12 | (text[i + 1] & 0x3F) << 6 | (text[i + 2] & 0x3F), length = 3;
        else if ((c >> 3) == 30) length = 4;
        out[o++] = static_cast<char16_t>(code);
        i += length;
    }
    out[o] = 0;
}

// What every instance of the library's module shares: its pins, their
// slots and the parameters, read once from an instance made for that.
struct ModuleFacts {
    std::vector<selv2::Lv2Port> ports;
    std::vector<Vst3Parameter> parameters;  // what a host sets (and saves)
    std::vector<Vst3Parameter> readouts;    // what the module sets: its value outputs
    std::vector<Vst3Parameter> all;         // the parameters, then the readouts, as the controller lists them
    std::vector<int32_t> inputs, outputs;  // the slots of the audio buses, in order
    std::string name;
    bool ok = false;
};

inline const ModuleFacts& facts() {
    static const ModuleFacts made = [] {
        ModuleFacts f;
        SEEngine engine;
        if (!engine.create([](HostCallback callback, void* host) {
                return static_cast<SEMod_struct_base2*>(makeModule(0, SE_AUDIO_MODULE_TYPE, callback, host));
            }))
            return f;
        const std::vector<SEPinDescription> pins = engine.descriptions();
        f.ports = selv2::layOutLv2Ports(pins, selv2::lv2Declarations(seModulePinRows()));
        f.parameters = sevst3::vst3Parameters(f.ports);
        // A value pin whose default no host can read starts where the module
        // put it: its own value, which a host never overwrites.
        for (Vst3Parameter& p : f.parameters) {
            const selv2::Lv2Port& port = f.ports[static_cast<size_t>(p.slot)];
            if (port.has_default || !sePinHoldsValue(port.datatype)) continue;
            const double own = seReadPinValue(port.datatype, pins[static_cast<size_t>(port.description)].variable_address);
            if (std::isfinite(own)) {
                p.minimum = std::min(p.minimum, own);
                p.maximum = std::max(p.maximum, own);
                p.default_plain = own;
                if (p.steps > 0) p.steps = static_cast<int32_t>(std::min(p.maximum - p.minimum, 2147483646.0));
            }
        }
        f.readouts = sevst3::vst3Readouts(f.ports, f.parameters);
        f.all = f.parameters;
        f.all.insert(f.all.end(), f.readouts.begin(), f.readouts.end());
        for (const selv2::Lv2Port& port : f.ports) {
            if (port.kind == selv2::Lv2PortKind::audio_input) f.inputs.push_back(port.slot);
            if (port.kind == selv2::Lv2PortKind::audio_output) f.outputs.push_back(port.slot);
        }
        SEModuleProperties texts{};
        getModuleProperties(0, &texts);
        f.name = texts.name != nullptr ? texts.name : seVst3Name;
        f.ok = true;
        return f;
    }();
    return made;
}

// The index of the parameter with `id` in `parameters`, or -1.
inline int32_t indexOf(const std::vector<Vst3Parameter>& parameters, Steinberg_Vst_ParamID id) {
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].id == id) return static_cast<int32_t>(i);
    return -1;
}
inline int32_t parameterIndex(Steinberg_Vst_ParamID id) { return indexOf(facts().parameters, id); }

// A blob from a host's stream, at most what a state of ours can be.
inline bool readStream(Steinberg_IBStream* stream, std::vector<uint8_t>& bytes) {
    if (stream == nullptr) return false;
    bytes.clear();
    uint8_t chunk[4096];
    for (;;) {
        Steinberg_int32 read = 0;
        if (stream->lpVtbl->read(stream, chunk, sizeof chunk, &read) != Steinberg_kResultOk || read <= 0) break;
        bytes.insert(bytes.end(), chunk, chunk + std::min<Steinberg_int32>(read, sizeof chunk));
        if (bytes.size() > sevst3::kMostStateBytes) return false;
        if (read < static_cast<Steinberg_int32>(sizeof chunk)) break;
    }
    return true;
}

inline bool writeStream(Steinberg_IBStream* stream, std::vector<uint8_t> bytes) {
    if (stream == nullptr) return false;
    Steinberg_int32 written = 0;
    return stream->lpVtbl->write(stream, bytes.data(), static_cast<Steinberg_int32>(bytes.size()), &written) ==
               Steinberg_kResultOk &&
           written == static_cast<Steinberg_int32>(bytes.size());
}

// One interface of an object, as a host holds it: its table first, then
// the object behind it, which every function of the table finds this way.
template <class Object>
struct Face {
    const void* vtbl;
    Object* self;
};
template <class Object>
Object* self(void* face) {
    return static_cast<Face<Object>*>(face)->self;
}

// The three functions every interface table starts with (FUnknown's),
// each finding its object and calling the method of that name.
template <class Object>
struct Unknown {
    static Steinberg_tresult SMTG_STDMETHODCALLTYPE query(void* f, const Steinberg_TUID iid, void** obj) {
        return self<Object>(f)->query(iid, obj);
    }
    static Steinberg_uint32 SMTG_STDMETHODCALLTYPE addRef(void* f) { return self<Object>(f)->addRef(); }
    static Steinberg_uint32 SMTG_STDMETHODCALLTYPE release(void* f) { return self<Object>(f)->release(); }
};

// A new object, handed out as its interface `iid` (the maker's reference
// dropped: a refused interface frees it).
template <class Object>
Steinberg_tresult handOut(const char* iid, void** obj) {
    auto* made = new Object();
    const Steinberg_tresult result = made->query(iid, obj);
    made->release();
    return result;
}

// The component and the controller, made by the factory: the interface
// `iid` of a new object in *obj, or an error (and null).
Steinberg_tresult makeComponent(const char* iid, void** obj);
Steinberg_tresult makeController(const char* iid, void** obj);

}  // namespace sevst3
