/*
 * Decides from a file's headers whether it may go to the system loader. check_plugin_file first
 * sorts the path, then opens the file and passes it as a FileBytes to plugin_file_problem, which
 * picks the ELF or PE check by the leading bytes. Both checks read through Bytes, where an
 * unreadable field comes back as UINT64_MAX, and return the first problem found as text, an empty
 * text meaning none. check_plugin_file turns that text into a HostError.
 */
#include "plugin_file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "paths.h"
#include "plugin_library.h"

namespace host {
namespace {

// Little-endian reads of a file's bytes that never run past its end; a
// field past the end reads as "too far". Only the bytes asked for are read.
class Bytes {
public:
    explicit Bytes(const ByteSource& source) : source_(source) {}
    uint64_t size() const { return source_.size(); }
    // Comparing with size() - offset avoids the sum offset + length, which could wrap around for a
    // huge offset taken from a damaged header.
    bool has(uint64_t offset, uint64_t length) const { return offset <= size() && length <= size() - offset; }
    uint64_t read(uint64_t offset, int bytes) const {
        unsigned char data[8] = {};
        if (!has(offset, static_cast<uint64_t>(bytes)) || !source_.read(offset, data, static_cast<size_t>(bytes)))
            return UINT64_MAX;
        uint64_t value = 0;
        // Going from the last byte down leaves the first one lowest: 7F 45 4C 46 becomes
        // 0x464C457F.
        for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | data[i];
        return value;
    }

private:
    const ByteSource& source_;
};

// Borrows an open FILE and never closes it. The size is measured once, in the constructor; each
// read seeks first, so reads may come in any order.
class FileBytes : public ByteSource {
public:
    explicit FileBytes(std::FILE* file) : file_(file) {
#if defined(_WIN32)
        _fseeki64(file_, 0, SEEK_END);
        size_ = static_cast<uint64_t>(_ftelli64(file_));
#else
        fseeko(file_, 0, SEEK_END);
        size_ = static_cast<uint64_t>(ftello(file_));
#endif
    }
    uint64_t size() const override { return size_; }
    bool read(uint64_t offset, unsigned char* out, size_t length) const override {
#if defined(_WIN32)
        if (_fseeki64(file_, static_cast<long long>(offset), SEEK_SET) != 0) return false;
#else
        if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
#endif
        return std::fread(out, 1, length, file_) == length;
    }

private:
    std::FILE* file_;
    uint64_t size_ = 0;
};



// Empty when the ELF file is complete, else what is wrong.
std::string elf_problem(const Bytes& f, int word_bytes) {
    if (!f.has(0, 16)) return "truncated before the end of its ELF header";
    const bool is64 = f.read(4, 1) == 2;
    if (f.read(5, 1) != 1) return "an ELF file that is not little-endian";
    // In a file of 16 to 19 bytes this gives UINT64_MAX, but the full header length is checked
    // before machine is compared.
    const uint64_t machine = f.read(18, 2);
    const uint64_t ours = word_bytes == 8 ? 62 /* EM_X86_64 */ : 3 /* EM_386 */;
    if ((is64 ? 8 : 4) != word_bytes)
        return std::string("a ") + (is64 ? "64" : "32") + "-bit library; this sehost loads " +
               std::to_string(word_bytes * 8) + "-bit ones";
    // The word size is settled first because it fixes the header's length and the place of the
    // fields read below.
    const uint64_t header = is64 ? 64 : 52;
    if (!f.has(0, header)) return "truncated before the end of its ELF header";
    if (machine != ours)
        return "an ELF library for another processor (machine " + std::to_string(machine) + "); this sehost loads " +
               (word_bytes == 8 ? "x86-64" : "32-bit x86") + " ones";
    if (f.read(16, 2) != 3 /* ET_DYN */) return "an ELF file that is not a shared library";
    const uint64_t phoff = f.read(is64 ? 32 : 28, is64 ? 8 : 4);
    const uint64_t shoff = f.read(is64 ? 40 : 32, is64 ? 8 : 4);
    const uint64_t phentsize = f.read(is64 ? 54 : 42, 2), phnum = f.read(is64 ? 56 : 44, 2);
    const uint64_t shentsize = f.read(is64 ? 58 : 46, 2), shnum = f.read(is64 ? 60 : 48, 2);
    // Both factors are 16-bit fields, so their product stays below 2^32 and cannot overflow.
    if (!f.has(phoff, phentsize * phnum)) return "truncated: its program headers end past the end of the file";
    // An offset of 0 means that the file has no section table, which loading a shared library does
    // not require.
    if (shoff != 0 && !f.has(shoff, shentsize * shnum))
        return "truncated: its section headers end past the end of the file";
    for (uint64_t i = 0; i < phnum; ++i) {
        const uint64_t at = phoff + i * phentsize;
        const uint64_t offset = f.read(at + (is64 ? 8 : 4), is64 ? 8 : 4);
        const uint64_t filesz = f.read(at + (is64 ? 32 : 16), is64 ? 8 : 4);
        if (!f.has(offset, filesz)) return "truncated: a segment's data ends past the end of the file";
    }
    for (uint64_t i = 0; shoff != 0 && i < shnum; ++i) {
        const uint64_t at = shoff + i * shentsize;
        const uint64_t type = f.read(at + 4, 4);
        const uint64_t offset = f.read(at + (is64 ? 24 : 16), is64 ? 8 : 4);
        const uint64_t length = f.read(at + (is64 ? 32 : 20), is64 ? 8 : 4);
        // A SHT_NOBITS section, such as .bss, takes no room in the file, so its length may exceed
        // what is there.
        if (type != 8 /* SHT_NOBITS */ && !f.has(offset, length))
            return "truncated: a section's data ends past the end of the file";
    }
    return "";
}

std::string pe_problem(const Bytes& f, int word_bytes) {
    const uint64_t pe = f.read(0x3C, 4);
    // The 24 bytes are the 4-byte signature and the 20-byte COFF header, which hold the fields
    // read from pe + 4 to pe + 20 below.
    if (pe == UINT64_MAX || !f.has(pe, 24)) return "truncated before the end of its PE header";
    if (f.read(pe, 4) != 0x00004550) return "a DOS program, not a Windows library";
    if (f.read(pe + 4, 2) != (word_bytes == 4 ? 0x14C : 0x8664))
        return std::string("a Windows library for another processor; this sehost loads ") +
               (word_bytes == 4 ? "32-bit x86" : "x86-64") + " ones";
    const uint64_t sections = f.read(pe + 6, 2);
    const uint64_t optional = f.read(pe + 20, 2);
    // The COFF symbol and string tables (long section names live there), when present.
    const uint64_t symbols = f.read(pe + 12, 4), symbol_count = f.read(pe + 16, 4);
    if (symbols != 0) {
        // Symbol records take 18 bytes each and the string table follows them directly, opening
        // with its own size. With symbols at 1000 and 10 records, that size is read at 1180.
        const uint64_t strings = symbols + symbol_count * 18;
        const uint64_t strings_size = f.read(strings, 4);
        if (strings_size == UINT64_MAX || !f.has(strings, strings_size))
            return "truncated: its symbol or string table ends past the end of the file";
    }
    // The section table follows the optional header, whose length the COFF header gives; each
    // entry takes 40 bytes.
    const uint64_t table = pe + 24 + optional;
    if (!f.has(table, sections * 40)) return "truncated: its section table ends past the end of the file";
    for (uint64_t i = 0; i < sections; ++i) {
        const uint64_t raw_size = f.read(table + i * 40 + 16, 4);
        const uint64_t raw_offset = f.read(table + i * 40 + 20, 4);
        // A section of uninitialized data has no raw bytes, so its offset is not checked.
        if (raw_size != 0 && !f.has(raw_offset, raw_size))
            return "truncated: a section's data ends past the end of the file";
    }
    return "";
}

}  // namespace

LibraryKind this_system() {
#if defined(_WIN32)
    return LibraryKind{true, static_cast<int>(sizeof(void*))};
#else
    return LibraryKind{false, static_cast<int>(sizeof(void*))};
#endif
}

std::string plugin_file_problem(const ByteSource& source, LibraryKind kind) {
    const Bytes f(source);
    if (f.read(0, 4) == 0x464C457F)
        return kind.windows ? "a Linux library; this sehost loads Windows plug-ins (.sep)" : elf_problem(f, kind.word_bytes);
    if (f.read(0, 2) == 0x5A4D)
        return kind.windows ? pe_problem(f, kind.word_bytes) : "a Windows library; this sehost loads Linux plug-ins (.so)";
    return f.size() == 0 ? "an empty file" : "not a library (neither ELF nor PE)";
}

void check_plugin_file(const std::string& path) {
    // Sorting the path before opening it matters for a named pipe: opening one for reading can
    // block until a writer appears.
    const PathKind kind = path_kind(path);
    std::string problem = kind == PathKind::missing  ? "no such file"
                          : kind == PathKind::folder ? "a folder, not a file"
                          : kind == PathKind::other  ? "not a regular file (a device or a pipe)"
                                                     : "";
    if (problem.empty()) {
        std::FILE* file = open_file(path, "rb");
        if (file == nullptr) {
            problem = "cannot be read (" + std::string(std::strerror(errno)) + ")";
        } else {
            // The temporary FileBytes lives until this statement ends, so the file is closed only
            // after the last read.
            problem = plugin_file_problem(FileBytes(file));
            std::fclose(file);
        }
    }
    if (!problem.empty()) throw HostError(path + ": not a loadable plug-in: " + problem);
}

}  // namespace host
