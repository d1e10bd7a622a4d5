// se_lv2_ttl: writes an LV2 bundle's Turtle files as the bundle's own
// binary describes itself. The plug-in holds every LV2 fact of its module
// (its pin table's controls, ranges and units; its URI and class): the
// build asks the built binary, so nothing is described twice.
//
//   se_lv2_ttl BINARY BUNDLE_DIR
#include <dlfcn.h>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>

namespace {

using BundleFile = bool (*)(uint32_t index, const char** name, const char** text);

bool write(const std::string& path, const char* text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: se_lv2_ttl BINARY BUNDLE_DIR\n";
        return 2;
    }
    const std::string binary = argv[1], bundle = argv[2];
    void* library = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::cerr << "se_lv2_ttl: " << binary << ": " << dlerror() << "\n";
        return 1;
    }
    const auto bundle_file = reinterpret_cast<BundleFile>(dlsym(library, "se_lv2_bundle_file"));
    if (bundle_file == nullptr) {
        std::cerr << "se_lv2_ttl: " << binary << ": not built with the framework's LV2 adapter (no se_lv2_bundle_file)\n";
        return 1;
    }
    int status = 0;
    const char* name = nullptr;
    const char* text = nullptr;
    for (uint32_t index = 0; status == 0 && bundle_file(index, &name, &text); ++index) {
        if (name == nullptr) {
            std::cerr << "se_lv2_ttl: " << binary << ": " << text << "\n";
            status = 1;
        } else if (!write(bundle + "/" + name, text)) {
            std::cerr << "se_lv2_ttl: cannot write " << bundle << "/" << name << "\n";
            status = 1;
        }
    }
    dlclose(library);
    return status;
}
