// Plug-in files of this target, loaded and driven by our host.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "host_instance.h"
#include "plugin_library.h"
#include "plugin_paths.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Gives the message of the HostError that load() throws, or an empty string when the file loads,
// so a file accepted by mistake fails every HasSubstr check below. An exception of another type is
// not caught here and fails the test itself.
std::string load_error(const std::string& path) {
    try {
        host::PluginLibrary::load(path);
    } catch (const host::HostError& error) {
        return error.what();
    }
    return "";
}

TEST(PluginFiles, LoadingFailuresAreReportedAsErrors) {
    const std::string missing = plugin_path("no_such_plugin");
    EXPECT_THAT(load_error(missing), HasSubstr(missing + ": not a loadable plug-in"));

    // The name ends like a plug-in's, so only the content can give it away. The unnamed stream
    // closes at the end of its statement, which puts the text on disk before load() reads it.
    const std::string text_file = std::string(SE_TEST_PLUGIN_DIR) + "/not_a_library.sep";
    std::ofstream(text_file) << "plain text\n";
    EXPECT_THAT(load_error(text_file), HasSubstr("not a loadable plug-in"));

    // Refused at a later step than the two above: the complaint is about a missing export, not
    // about a file that cannot be loaded.
    EXPECT_THAT(load_error(plugin_path("not_a_plugin")), HasSubstr("no export named getModuleProperties"));
}

// Files that are no plug-in of this system, each refused with what it is,
// from its headers alone: a huge file costs no more than a small one.
TEST(PluginFiles, WhatIsNotALibraryIsNamed) {
    const std::string folder = std::string(SE_TEST_PLUGIN_DIR) + "/not-libraries";
    // Leftovers of an earlier run would spoil the cases, above all "missing", which counts on
    // nothing having that name.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/folder" SE_PLUGIN_SUFFIX);
    std::ifstream source(plugin_path("probe"), std::ios::binary);
    std::string other((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
#if defined(_WIN32)
    // In a PE file the four bytes at 0x3C give the offset of the signature, itself four bytes
    // long. The 16-bit machine number follows it, low byte first, so 0x64 and 0xAA at pe + 4 read
    // as 0xAA64.
    uint32_t pe = 0;
    std::memcpy(&pe, other.data() + 0x3C, 4);
    other[pe + 4] = '\x64', other[pe + 5] = '\xAA';  // IMAGE_FILE_MACHINE_ARM64
    const char* other_reason = "a Windows library for another processor";
#else
    // An ELF header keeps its machine number in the 16 bits at offset 18. With the low byte first,
    // 183 and 0 read as 183, the number the reason must show.
    other[18] = static_cast<char>(183), other[19] = 0;  // EM_AARCH64
    const char* other_reason = "an ELF library for another processor (machine 183)";
#endif
    // Everything but the machine number is still the probe's, so nothing else can be the reason
    // for the refusal.
    std::ofstream(folder + "/other" SE_PLUGIN_SUFFIX, std::ios::binary) << other;
    // A gigabyte that is no library (sparse: it takes no disk).
    std::ofstream(folder + "/huge.wav") << "RIFF";
    // Grows the four bytes of "RIFF" to 2^30 bytes; the added part reads as zeros.
    std::filesystem::resize_file(folder + "/huge.wav", uint64_t{1} << 30);
    std::ofstream(folder + "/empty" SE_PLUGIN_SUFFIX);
    const std::pair<std::string, std::string> cases[] = {
        {"folder" SE_PLUGIN_SUFFIX, "a folder, not a file"},
        {"missing" SE_PLUGIN_SUFFIX, "no such file"},
        {"other" SE_PLUGIN_SUFFIX, other_reason},
        {"huge.wav", "not a library (neither ELF nor PE)"},
        {"empty" SE_PLUGIN_SUFFIX, "an empty file"},
    };
    // The whole message is compared, path first, so a right reason given for the wrong file fails
    // too.
    for (const auto& [name, reason] : cases)
        EXPECT_THAT(load_error(folder + "/" + name), HasSubstr(folder + "/" + name + ": not a loadable plug-in: " + reason));
}

// A plug-in file cut short anywhere is refused with a reason before the
// system loader sees it (a truncated ELF file can make the loader itself
// fault).
TEST(PluginFiles, ATruncatedFileIsRefusedBeforeLoading) {
    std::ifstream source(plugin_path("probe"), std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    // Keeps each fixed length below a true cut: the longest, 3000, must be less than the file, or
    // write() would read past the end of the string.
    ASSERT_GT(whole.size(), 4000u);
    const std::string cut = std::string(SE_TEST_PLUGIN_DIR) + "/truncated" + SE_PLUGIN_SUFFIX;
    // The lengths stop at different depths: nothing at all, less than the four-byte ELF magic,
    // less than a 64-byte ELF header, then well into the content, and last a file that lacks a
    // single byte.
    for (size_t length : {size_t{0}, size_t{3}, size_t{60}, size_t{3000}, whole.size() / 2, whole.size() - 1}) {
        std::ofstream(cut, std::ios::binary | std::ios::trunc).write(whole.data(), static_cast<std::streamsize>(length));
        EXPECT_THAT(load_error(cut), HasSubstr(cut + ": not a loadable plug-in: ")) << length;
    }
    // The loop accepts any reason and leaves the longest cut on disk, so the 3000-byte one is
    // written again to check that its reason speaks of truncation.
    std::ofstream(cut, std::ios::binary | std::ios::trunc).write(whole.data(), 3000);
    EXPECT_THAT(load_error(cut), HasSubstr("truncated"));
}

TEST(PluginFiles, TheFactoryRefusesAndMakesIndependentInstances) {
    // Declared before the instances and so destroyed after them: their code lives in this library.
    auto library = host::PluginLibrary::load(plugin_path("probe"));
    const host::ModuleEntries& entries = library->entries();
    EXPECT_EQ(entries.make_module(0, 2, nullptr, nullptr), nullptr);
    EXPECT_EQ(entries.make_module(1, 1, nullptr, nullptr), nullptr);

    SEModuleProperties properties;
    // Without the zeroing, the null check on the name would read an indeterminate pointer. The
    // refused index 3 returns 0 but still fills in sdk_version.
    std::memset(&properties, 0, sizeof properties);
    EXPECT_EQ(entries.get_module_properties(3, &properties), 0);
    EXPECT_EQ(properties.sdk_version, 2210);
    EXPECT_EQ(properties.name, nullptr);

    host::Instance first(entries);
    // Both instances are alive at once, so differing addresses prove separate records and objects;
    // one made after the other was gone could reuse its memory.
    host::Instance second(entries);
    EXPECT_NE(first.record(), second.record());
    EXPECT_EQ(first.record()->host_ptr, &first);
    EXPECT_EQ(second.record()->host_ptr, &second);
    EXPECT_NE(first.record()->object, second.record()->object);
}

// The probe's routines and event entry, called through the file's entry
// points: where a calling-convention mistake would show.
TEST(PluginFiles, ProbeRunsItsRoutinesAndEventsThroughTheRecord) {
    auto library = host::PluginLibrary::load(plugin_path("probe"));
    host::RequestLog trace;
    host::InstanceOptions options;
    // The options hold a plain pointer to the log, which is declared before the probe and
    // therefore outlives it.
    options.observer = &trace;
    host::Instance probe(library->entries(), options);
    probe.open();
    EXPECT_THAT(std::vector<int32_t>({trace.requests()[0].opcode, trace.requests()[1].opcode}),
                ElementsAre(HOST_GET_TOTAL_PIN_COUNT, HOST_PROCESS_CHANGED));

    // The input is a ramp from 0 to 7, so sample 7 holds 7.0 and must come out of buffer 1
    // doubled, as 14.0.
    for (int i = 0; i < 8; ++i) probe.buffer(0)[i] = static_cast<float>(i);
    probe.set_block_size(8);
    probe.run(8);
    EXPECT_EQ(probe.buffer(1)[7], 14.0f);

    // Drops the requests of opening and of the first run, so that the list below holds just what
    // the two posted events cause.
    trace.clear();
    probe.post_pin_state(0, STATE_STREAMING, 10);
    probe.post_event(SeEvent(12, EVT_MIDI, 0x90, 0x8001, nullptr));
    probe.run(24);
    std::vector<std::string> seen;
    for (const host::Request& r : trace.requests()) {
        // Both kinds of request carry their sample position in ptr, printed after the @: 10 for
        // the status, 12 + 10 = 22 for the MIDI. Other opcodes are passed over, and the order of
        // arrival is kept.
        if (r.opcode == HOST_SET_PIN_STATUS)
            seen.push_back("status " + std::to_string(r.index) + " " + std::to_string(r.value) + " @" +
                           std::to_string(r.ptr));
        if (r.opcode == HOST_SEND_MIDI)
            seen.push_back("midi " + std::to_string(r.index) + " " + std::to_string(r.value) + " @" +
                           std::to_string(r.ptr));
    }
    // The MIDI value 0x8001 arrives as -32767 and comes back 10 samples later as its 16 bits.
    EXPECT_THAT(seen, ElementsAre("status 1 2 @10", "midi 1 32769 @22"));
    // The log shows that the request was made; this shows that the host took the new status over.
    EXPECT_EQ(probe.pin_status(1), STATE_STREAMING);
}

}  // namespace
