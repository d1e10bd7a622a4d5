// A look at a plug-in file's headers before the system loader sees it: a
// truncated or damaged library can crash the loader itself (a read past the
// end of a mapped file), so such a file is refused here with a clear reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace host {

// The bytes of a file to check, read on demand: only what the checks need
// is read, so that a huge file passed by mistake costs nothing.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t size() const = 0;
    // Reads `length` bytes at `offset` (inside size()); false on a read error.
    virtual bool read(uint64_t offset, unsigned char* out, size_t length) const = 0;
};

// The libraries a host loads: PE on Windows, ELF elsewhere, of its word size.
struct LibraryKind {
    bool windows = false;
    int word_bytes = 8;
};
LibraryKind this_system();

// Empty when the bytes are a complete library of that kind, else the reason they are not.
std::string plugin_file_problem(const ByteSource& bytes, LibraryKind kind = this_system());

// Throws HostError naming the file when it is not a complete library of
// this platform's kind (ELF on Linux, PE on Windows, of this program's word
// size) whose headers and section data all lie inside the file.
void check_plugin_file(const std::string& path);

}  // namespace host
