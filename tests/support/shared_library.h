// A plug-in binary loaded as a DAW loads it: dlopen on Linux, LoadLibraryW
// on Windows (a path is UTF-8, as everywhere in the project). The test
// hosts of each format build on it.
#pragma once

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "paths.h"  // our host's library: a UTF-8 path made Windows' UTF-16
#else
#include <dlfcn.h>
#endif

#include <string>

namespace setest {

class SharedLibrary {
public:
    explicit SharedLibrary(const char* path) {
#if defined(_WIN32)
        handle_ = reinterpret_cast<void*>(LoadLibraryW(host::widen(path).c_str()));
        if (handle_ == nullptr) error_ = std::string(path) + ": Windows error " + std::to_string(GetLastError());
#else
        handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) error_ = dlerror();
#endif
    }
    ~SharedLibrary() {
        if (handle_ == nullptr) return;
#if defined(_WIN32)
        FreeLibrary(static_cast<HMODULE>(handle_));
#else
        dlclose(handle_);
#endif
    }
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    // Why it did not load (empty once it did).
    const std::string& error() const { return error_; }
    // What Linux's loader takes as the library's handle.
    void* handle() const { return handle_; }

    // The exported symbol `name` as a T (a function or data pointer), or null.
    template <typename T>
    T symbol(const char* name) const {
        if (handle_ == nullptr) return nullptr;
#if defined(_WIN32)
        return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name)));
#else
        return reinterpret_cast<T>(dlsym(handle_, name));
#endif
    }

private:
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace setest
