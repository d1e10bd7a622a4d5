// The VST3 face of a module: compiled, with the module, into <name>.so of
// the module's VST3 bundle, on the format owner's C header alone (nothing
// of the VST3 C++ SDK). The face turns VST3's calls into the engine's
// (se_engine.h) and nothing more:
//   - buses: one mono bus per audio pin slot (a repeating row's fixed
//     copies each a bus), the first of each direction the main one;
//   - parameters: every control of the port plan (se_parameters.h),
//     a change reaching the module at its sample offset (the engine splits
//     the block there);
//   - activation: the instance is made and opened at the first activation,
//     made anew when the rate or the longest block changes, resumed
//     (MOD_RESUME) otherwise;
//   - state: every parameter's plain value in a versioned blob;
//   - sleep: outputs held, a held 0 flagged as silence.
// One class is the component with its audio processor
// (SEVst3Component.cpp); the other is its edit controller
// (SEVst3Controller.cpp). This file is the factory and the entry points.
#include "se_vst3_face.h"

namespace sevst3 {
namespace {

// The sub-category a DAW files the plug-in under, by the module's category.
const char* subCategories(seface::ModuleCategory category) {
    switch (category) {
    case seface::ModuleCategory::generator: return Steinberg_Vst_PlugType_kFxGenerator;  // "Fx|Generator"
    case seface::ModuleCategory::analyser: return Steinberg_Vst_PlugType_kFxAnalyzer;    // "Fx|Analyzer"
    case seface::ModuleCategory::effect: break;
    }
    return Steinberg_Vst_PlugType_kFx;
}

Steinberg_tresult classInfo2(int32_t index, Steinberg_PClassInfo2* info) {
    if (info == nullptr || index < 0 || index > 1 || !facts().ok) return Steinberg_kInvalidArgument;
    std::memset(info, 0, sizeof *info);
    classId(index == 0 ? "component" : "controller", info->cid);
    info->cardinality = Steinberg_PClassInfo_ClassCardinality_kManyInstances;
    copyText(info->category, sizeof info->category, index == 0 ? "Audio Module Class" : "Component Controller Class");
    copyText(info->name, sizeof info->name, facts().name);
    copyText(info->subCategories, sizeof info->subCategories, index == 0 ? subCategories(facts().category) : "");
    copyText(info->vendor, sizeof info->vendor, seModuleVendor);
    copyText(info->version, sizeof info->version, seModuleVersion);
    copyText(info->sdkVersion, sizeof info->sdkVersion, "VST 3.8.1");
    return Steinberg_kResultOk;
}

struct Factory {
    const Steinberg_IPluginFactory2Vtbl* vtbl;
};

Steinberg_tresult SMTG_STDMETHODCALLTYPE factoryQuery(void* f, const Steinberg_TUID iid, void** obj) {
    if (obj == nullptr) return Steinberg_kInvalidArgument;
    const bool ours = sameId(iid, Steinberg_FUnknown_iid) || sameId(iid, Steinberg_IPluginFactory_iid) ||
                      sameId(iid, Steinberg_IPluginFactory2_iid);
    *obj = ours ? f : nullptr;
    return ours ? Steinberg_kResultOk : Steinberg_kNoInterface;
}

const Steinberg_IPluginFactory2Vtbl kFactoryTable = {
    factoryQuery,
    [](void*) -> Steinberg_uint32 { return 1; },  // the factory lives as long as the library
    [](void*) -> Steinberg_uint32 { return 1; },
    [](void*, Steinberg_PFactoryInfo* info) {
        if (info == nullptr) return Steinberg_kInvalidArgument;
        std::memset(info, 0, sizeof *info);
        copyText(info->vendor, sizeof info->vendor, seModuleVendor);
        const std::string contact = seModuleContact;
        if (seface::contactIsEmail(contact)) copyText(info->email, sizeof info->email, contact);
        else copyText(info->url, sizeof info->url, contact);
        info->flags = 16;  // kUnicode: every text of ours is UTF-16
        return Steinberg_kResultOk;
    },
    [](void*) -> Steinberg_int32 { return facts().ok ? 2 : 0; },
    [](void*, Steinberg_int32 index, Steinberg_PClassInfo* info) {
        Steinberg_PClassInfo2 full;
        if (info == nullptr || classInfo2(index, &full) != Steinberg_kResultOk) return Steinberg_kInvalidArgument;
        std::memcpy(info->cid, full.cid, sizeof info->cid);
        info->cardinality = full.cardinality;
        std::memcpy(info->category, full.category, sizeof info->category);
        std::memcpy(info->name, full.name, sizeof info->name);
        return Steinberg_kResultOk;
    },
    [](void*, Steinberg_FIDString cid, Steinberg_FIDString iid, void** obj) -> Steinberg_tresult {
        if (obj == nullptr) return Steinberg_kInvalidArgument;
        *obj = nullptr;
        if (cid == nullptr || iid == nullptr || !facts().ok) return Steinberg_kInvalidArgument;
        Steinberg_TUID component, controller;
        classId("component", component);
        classId("controller", controller);
        try {
            if (sameId(cid, component)) return makeComponent(iid, obj);
            if (sameId(cid, controller)) return makeController(iid, obj);
        } catch (...) {
            return Steinberg_kOutOfMemory;  // no exception leaves the library
        }
        return Steinberg_kNoInterface;
    },
    [](void*, Steinberg_int32 index, Steinberg_PClassInfo2* info) { return classInfo2(index, info); },
};

Factory factory{&kFactoryTable};

}  // namespace
}  // namespace sevst3

// The three entry points of a VST3 module: GetPluginFactory, and the pair a
// host calls after loading and before unloading it (ModuleEntry and
// ModuleExit on Linux, InitDll and ExitDll on Windows, where adapters/vst3/
// vst3.def exports them). Nothing needs setting up or tearing down.
#if defined(_WIN32)
#define SE_VST3_EXPORT
#else
#define SE_VST3_EXPORT __attribute__((visibility("default")))
#endif

extern "C" SE_VST3_EXPORT Steinberg_IPluginFactory* GetPluginFactory() {
    try {
        sevst3::facts();
    } catch (...) {
        return nullptr;
    }
    return reinterpret_cast<Steinberg_IPluginFactory*>(&sevst3::factory);
}
#if defined(_WIN32)
extern "C" bool InitDll() { return true; }
extern "C" bool ExitDll() { return true; }
#else
extern "C" SE_VST3_EXPORT bool ModuleEntry(void*) { return true; }
extern "C" SE_VST3_EXPORT bool ModuleExit() { return true; }
#endif
