// The plug-in file checks on damaged and hostile files: every input is
// checked as a library of each kind a host loads (64-bit and 32-bit ELF,
// 32-bit PE). No crash, no read outside the file, and every refusal names
// its reason. Seeded with real plug-ins of all three targets (scripts/fuzz.sh).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plugin_file.h"

namespace {

class MemoryBytes : public host::ByteSource {
public:
    MemoryBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint64_t size() const override { return size_; }
    bool read(uint64_t offset, unsigned char* out, size_t length) const override {
        if (offset > size_ || length > size_ - offset) {
            std::fprintf(stderr, "finding: read of %zu bytes at %llu outside a file of %zu\n", length,
                         static_cast<unsigned long long>(offset), size_);
            std::abort();
        }
        std::memcpy(out, data_ + offset, length);
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const MemoryBytes bytes(data, size);
    for (const host::LibraryKind kind : {host::LibraryKind{false, 8}, host::LibraryKind{false, 4},
                                           host::LibraryKind{true, 4}}) {
        const std::string problem = host::plugin_file_problem(bytes, kind);
        // A refusal is one short line a user can read.
        if (problem.size() > 200 || problem.find('\n') != std::string::npos) {
            std::fprintf(stderr, "finding: unreadable reason \"%s\"\n", problem.c_str());
            std::abort();
        }
    }
    return 0;
}
