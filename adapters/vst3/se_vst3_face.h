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
#include <utility>
#include <vector>

#include "se_face_driver.h"
#include "se_module_facts.h"
#include "se_vst3_parameters.h"

namespace sevst3 {

inline bool sameId(const char* a, const char* b) { return std::memcmp(a, b, sizeof(Steinberg_TUID)) == 0; }

// A class id made from the plug-in's URI, stable from build to build.
inline void classId(const char* role, Steinberg_TUID out) {
    const std::string text = std::string(seModuleUri) + "#" + role;
    uint64_t halves[2] = {14695981039346656037ull, 1099511628211ull * 31};
    for (uint64_t& hash : halves)
        for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
    for (int i = 0; i < 8; ++i) {
        out[i] = static_cast<char>(halves[0] >> (8 * i));
        out[8 + i] = static_cast<char>(halves[1] >> (8 * i));
    }
#if defined(_WIN32)
    // Windows reads an id's first eight bytes as a GUID's little-endian
    // fields of 4, 2 and 2 bytes; stored so, it reads as it does on Linux,
    // and a DAW project saved on one system finds the plug-in on the other.
    std::swap(out[0], out[3]);
    std::swap(out[1], out[2]);
    std::swap(out[4], out[5]);
    std::swap(out[6], out[7]);
#endif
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

// The module's facts, every format's (se_module_facts.h).
using seface::ModuleFacts;
using seface::Parameter;
using seface::indexOf;
inline const ModuleFacts& facts() { return seface::moduleFacts(); }
inline int32_t parameterIndex(Steinberg_Vst_ParamID id) { return indexOf(facts().settable, id); }

// A blob from a host's stream, at most what a state of ours can be.
inline bool readStream(Steinberg_IBStream* stream, std::vector<uint8_t>& bytes) {
    if (stream == nullptr) return false;
    bytes.clear();
    uint8_t chunk[4096];
    for (;;) {
        Steinberg_int32 read = 0;
        if (stream->lpVtbl->read(stream, chunk, sizeof chunk, &read) != Steinberg_kResultOk || read <= 0) break;
        bytes.insert(bytes.end(), chunk, chunk + std::min<Steinberg_int32>(read, sizeof chunk));
        if (bytes.size() > seface::kMostStateBytes) return false;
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
