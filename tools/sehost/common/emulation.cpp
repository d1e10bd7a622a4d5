#include "emulation.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace sehost {
namespace {

// Only a 32-bit x86 program may be running under an emulator (a kernel
// that cannot run 32-bit code hands it to one through binfmt_misc).
#if defined(__i386__) || defined(_M_IX86)
// Where Linux's binfmt_misc folder is seen from this program: as itself,
// or through Wine's drive Z: (the Linux root).
std::filesystem::path binfmt_folder() {
#if defined(_WIN32)
    return "Z:/proc/sys/fs/binfmt_misc";
#else
    return "/proc/sys/fs/binfmt_misc";
#endif
}

std::string first_word(const std::string& text) { return text.substr(0, text.find_first_of(" \n")); }

// An enabled binfmt_misc entry that takes 32-bit x86 ELF files (their
// e_machine, bytes 18-19, is 3), and the interpreter it hands them to.
std::string interpreter_of_i386(const std::filesystem::path& entry) {
    std::ifstream file(entry);
    std::string line, interpreter, magic;
    bool enabled = false;
    while (std::getline(file, line)) {
        if (line == "enabled") enabled = true;
        if (line.rfind("interpreter ", 0) == 0) interpreter = first_word(line.substr(12));
        if (line.rfind("magic ", 0) == 0) magic = first_word(line.substr(6));
    }
    const bool elf32_x86 = magic.rfind("7f454c4601", 0) == 0 && magic.size() >= 40 && magic.compare(36, 4, "0300") == 0;
    return enabled && elf32_x86 ? interpreter : std::string();
}
#endif

std::string find_emulator() {
#if defined(__i386__) || defined(_M_IX86)
    std::error_code error;
    const std::filesystem::path folder = binfmt_folder();
    std::ifstream status(folder / "status");
    std::string state;
    if (!(status >> state) || state != "enabled") return "";
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name == "status" || name == "register") continue;
        const std::string interpreter = interpreter_of_i386(entry.path());
        if (!interpreter.empty())
            return std::filesystem::path(interpreter).filename().string() + " (through binfmt_misc" +
#if defined(_WIN32)
                   ", under Wine" +
#endif
                   std::string(")");
    }
#endif
    return "";
}

}  // namespace

std::string emulator() {
    static const std::string found = find_emulator();
    return found;
}

std::string emulated_timing_note() {
    const std::string by = emulator();
    return by.empty() ? "" : "measured under an emulator, " + by + ": the emulator's figures, not the processor's";
}

}  // namespace sehost
