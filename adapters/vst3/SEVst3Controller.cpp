// The VST3 face's edit controller: the parameters a DAW shows (every
// control, the bypass, and every value output as a read-only one), their texts and
// plain <-> normalised values, and the state it reads from the component.
#include "se_vst3_face.h"

namespace sevst3 {
namespace {

// Keeps one normalised value per parameter and answers the host's questions about them:
// description, text, conversion and current value. Parameters are found by id in facts().all,
// where the settable ones come first and the readouts after them, and normalized_ follows that
// order. State is stored as plain values of the settable ones only, so loading and saving convert
// on the way. Nothing here reaches the component directly: its values arrive through setState() or
// through the host's setNormalized().
class Controller {
public:
    Controller();
    Steinberg_tresult query(const char* iid, void** obj);
    uint32_t addRef() { return ++refs_; }
    uint32_t release() {
        const uint32_t left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    // Every parameter's value, from a blob of the component's or our own.
    Steinberg_tresult setState(Steinberg_IBStream* stream) {
        std::vector<uint8_t> bytes;
        // Starts from the current values, one per settable parameter, for the blob to be read
        // into.
        std::vector<double> plain = plainValues();
        // Both steps must succeed before normalized_ is touched, so a bad stream or blob leaves
        // the shown values as they were.
        if (!readStream(stream, bytes) || !seface::readStateBlob(bytes, facts().settable, plain)) return Steinberg_kResultFalse;
        // The same i serves both lists only because the settable parameters lead facts().all.
        for (size_t i = 0; i < plain.size(); ++i) normalized_[i] = sevst3::vst3ToNormalized(facts().settable[i], plain[i]);
        return Steinberg_kResultOk;
    }
    Steinberg_tresult getState(Steinberg_IBStream* stream) {
        return writeStream(stream, seface::stateBlob(facts().settable, plainValues())) ? Steinberg_kResultOk
                                                                                             : Steinberg_kResultFalse;
    }
    Steinberg_tresult info(int32_t index, Steinberg_Vst_ParameterInfo* info) const;
    Steinberg_tresult text(Steinberg_Vst_ParamID id, double normalized, Steinberg_Vst_String128 out) const;
    Steinberg_tresult value(Steinberg_Vst_ParamID id, const Steinberg_Vst_TChar* text, double* normalized) const;
    // An id that is not found gives the number back unchanged, as toNormalized() does; this call
    // has no way to report an error.
    double toPlain(Steinberg_Vst_ParamID id, double normalized) const {
        const int32_t i = indexOf(facts().all, id);
        return i < 0 ? normalized : sevst3::vst3ToPlain(facts().all[static_cast<size_t>(i)], normalized);
    }
    double toNormalized(Steinberg_Vst_ParamID id, double plain) const {
        const int32_t i = indexOf(facts().all, id);
        return i < 0 ? plain : sevst3::vst3ToNormalized(facts().all[static_cast<size_t>(i)], plain);
    }
    double normalized(Steinberg_Vst_ParamID id) const {
        const int32_t i = indexOf(facts().all, id);
        return i < 0 ? 0.0 : normalized_[static_cast<size_t>(i)];
    }
    // Any parameter, a readout too: a host shows there what the module reported.
    Steinberg_tresult setNormalized(Steinberg_Vst_ParamID id, double value) {
        const int32_t i = indexOf(facts().all, id);
        // NaN is refused because std::clamp would let it through and it would then be stored.
        if (i < 0 || std::isnan(value)) return Steinberg_kInvalidArgument;
        normalized_[static_cast<size_t>(i)] = std::clamp(value, 0.0, 1.0);
        return Steinberg_kResultOk;
    }

private:
    ~Controller() = default;
    // The settable parameters' values (the readouts follow them in normalized_).
    std::vector<double> plainValues() const {
        // Sized by settable, not by normalized_, so readouts stay out of the saved state.
        std::vector<double> plain(facts().settable.size());
        for (size_t i = 0; i < plain.size(); ++i) plain[i] = sevst3::vst3ToPlain(facts().settable[i], normalized_[i]);
        return plain;
    }

    Face<Controller> controller_;
    std::atomic<uint32_t> refs_{1};
    // Filled once by the constructor and never resized, so an index found in facts().all is valid
    // here too.
    std::vector<double> normalized_;  // per parameter of facts().all
};

Steinberg_tresult Controller::info(int32_t index, Steinberg_Vst_ParameterInfo* info) const {
    const std::vector<Parameter>& parameters = facts().all;
    if (info == nullptr || index < 0 || static_cast<size_t>(index) >= parameters.size()) return Steinberg_kInvalidArgument;
    const Parameter& p = parameters[static_cast<size_t>(index)];
    // Clears the whole struct, since the flags and texts below do not cover each byte of it.
    std::memset(info, 0, sizeof *info);
    info->id = p.id;
    copyText16(info->title, p.name);
    copyText16(info->shortTitle, p.name);
    copyText16(info->units, seface::unitText(p.unit));
    // In VST3, 0 means a continuous parameter and n means n + 1 distinct values.
    info->stepCount = p.steps;
    info->defaultNormalizedValue = sevst3::vst3ToNormalized(p, p.default_plain);
    info->unitId = 0;  // the root unit
    const size_t at = static_cast<size_t>(index);
    // Position alone decides: those within settable can be automated, the readouts behind them are
    // read-only.
    info->flags = at < facts().settable.size() ? Steinberg_Vst_ParameterInfo_ParameterFlags_kCanAutomate
                                               : Steinberg_Vst_ParameterInfo_ParameterFlags_kIsReadOnly;
    // The bypass sits right after the module's own parameters. With three of those, index 3 gets
    // this flag on top of the automation one.
    if (facts().has_bypass && at == facts().parameters.size()) info->flags |= Steinberg_Vst_ParameterInfo_ParameterFlags_kIsBypass;
    return Steinberg_kResultOk;
}

Steinberg_tresult Controller::text(Steinberg_Vst_ParamID id, double normalized, Steinberg_Vst_String128 out) const {
    const int32_t i = indexOf(facts().all, id);
    if (i < 0 || out == nullptr) return Steinberg_kInvalidArgument;
    const Parameter& p = facts().all[static_cast<size_t>(i)];
    char buffer[64];
    const double plain = sevst3::vst3ToPlain(p, normalized);
    // A stepped parameter is shown as a whole number, others with up to six significant digits:
    // 0.1234567 reads 0.123457. The unit is not added, as info() gives it separately.
    if (p.steps > 0) std::snprintf(buffer, sizeof buffer, "%.0f", plain);
    else std::snprintf(buffer, sizeof buffer, "%.6g", plain);
    copyText16(out, buffer);
    return Steinberg_kResultOk;
}

// The reverse of text(): turns what a user typed into a normalised value. On failure *normalized
// is left alone.
Steinberg_tresult Controller::value(Steinberg_Vst_ParamID id, const Steinberg_Vst_TChar* text, double* normalized) const {
    const int32_t i = indexOf(facts().all, id);
    if (i < 0 || text == nullptr || normalized == nullptr) return Steinberg_kInvalidArgument;
    char ascii[128];
    size_t n = 0;
    // Stops one short of the buffer to leave room for the closing zero. A character outside ASCII
    // becomes '?', which ends the number for strtod instead of being cut down to some other
    // character.
    for (; n + 1 < sizeof ascii && text[n] != 0; ++n) ascii[n] = text[n] < 128 ? static_cast<char>(text[n]) : '?';
    ascii[n] = 0;
    char* end = nullptr;
    const double plain = std::strtod(ascii, &end);
    // An unmoved end means no number was found at the start; text after one is ignored, so "440
    // Hz" gives 440. The finite test is needed because strtod also accepts "inf" and "nan".
    if (end == ascii || !std::isfinite(plain)) return Steinberg_kResultFalse;
    *normalized = sevst3::vst3ToNormalized(facts().all[static_cast<size_t>(i)], plain);
    return Steinberg_kResultOk;
}

// Order is fixed by the interface, as in the component's tables. The component's state and the
// controller's own go to the same setState(). The host's handler is accepted but not kept, so the
// controller never calls back into the host.
const Steinberg_Vst_IEditControllerVtbl kControllerTable = {
    Unknown<Controller>::query,
    Unknown<Controller>::addRef,
    Unknown<Controller>::release,
    [](void*, Steinberg_FUnknown*) { return facts().ok ? Steinberg_kResultOk : Steinberg_kResultFalse; },
    [](void*) { return Steinberg_kResultOk; },
    [](void* f, Steinberg_IBStream* stream) { return self<Controller>(f)->setState(stream); },  // the component's state
    [](void* f, Steinberg_IBStream* stream) { return self<Controller>(f)->setState(stream); },
    [](void* f, Steinberg_IBStream* stream) { return self<Controller>(f)->getState(stream); },
    [](void*) { return static_cast<Steinberg_int32>(facts().all.size()); },
    [](void* f, Steinberg_int32 index, Steinberg_Vst_ParameterInfo* info) { return self<Controller>(f)->info(index, info); },
    [](void* f, Steinberg_Vst_ParamID id, Steinberg_Vst_ParamValue normalized, Steinberg_Vst_String128 out) {
        return self<Controller>(f)->text(id, normalized, out);
    },
    [](void* f, Steinberg_Vst_ParamID id, Steinberg_Vst_TChar* text, Steinberg_Vst_ParamValue* normalized) {
        return self<Controller>(f)->value(id, text, normalized);
    },
    [](void* f, Steinberg_Vst_ParamID id, Steinberg_Vst_ParamValue normalized) { return self<Controller>(f)->toPlain(id, normalized); },
    [](void* f, Steinberg_Vst_ParamID id, Steinberg_Vst_ParamValue plain) { return self<Controller>(f)->toNormalized(id, plain); },
    [](void* f, Steinberg_Vst_ParamID id) { return self<Controller>(f)->normalized(id); },
    [](void* f, Steinberg_Vst_ParamID id, Steinberg_Vst_ParamValue value) { return self<Controller>(f)->setNormalized(id, value); },
    [](void*, Steinberg_Vst_IComponentHandler*) { return Steinberg_kResultOk; },
    [](void*, Steinberg_FIDString) -> Steinberg_IPlugView* { return nullptr; },  // no editor: a DAW shows its own
};

// Defined after the table whose address it takes. Readouts get their default here as well, which
// they show until the host sets something else.
Controller::Controller() : controller_{&kControllerTable, this} {
    for (const Parameter& p : facts().all) normalized_.push_back(sevst3::vst3ToNormalized(p, p.default_plain));
}

Steinberg_tresult Controller::query(const char* iid, void** obj) {
    if (obj == nullptr) return Steinberg_kInvalidArgument;
    const bool ours = sameId(iid, Steinberg_FUnknown_iid) || sameId(iid, Steinberg_IPluginBase_iid) ||
                      sameId(iid, Steinberg_Vst_IEditController_iid);
    *obj = ours ? &controller_ : nullptr;
    // The pointer has been set to null by now; the count is raised only for an interface that is
    // handed out.
    if (!ours) return Steinberg_kNoInterface;
    addRef();
    return Steinberg_kResultOk;
}

}  // namespace

// The controller's counterpart of makeComponent(), and likewise the one way to reach a class
// hidden in an unnamed namespace.
Steinberg_tresult makeController(const char* iid, void** obj) { return handOut<Controller>(iid, obj); }

}  // namespace sevst3
