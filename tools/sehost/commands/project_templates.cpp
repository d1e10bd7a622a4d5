// The files `sehost new` writes. @NAME@ is the module's name, @TITLE@ the
// same with a capital, @FORMULA@ its formula's struct, @SDK_VERSION@ the
// SDK version asked for, @VENDOR@, @CONTACT@ and @ID_PREFIX@ the project's
// identity. No file names the SDK's folder: the project finds
// its SDK as find_package does, wherever it is.
#include <cctype>
#include <string>
#include <vector>

#include "new_command.h"

namespace sehost {
namespace {

const char kTopCMakeLists[] = R"(cmake_minimum_required(VERSION 3.25)
project(@NAME@_project VERSION 0.1.0 LANGUAGES C CXX)
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)

# The module SDK, where find_package finds it: CMAKE_PREFIX_PATH, then
# CMake's user package registry (sehost new records its SDK there), then
# /usr. The configure step says which SDK it took.
find_package(SEModuleSDK @SDK_VERSION@ REQUIRED)

# Who makes these plug-ins, and what their ids start with. A DAW finds a
# plug-in in a saved project by its id (the LV2 URI, the VST3 class ids, the
# CLAP id: the prefix and the module's name): no other project may share
# the prefix, and a plug-in keeps its id once anyone uses it.
se_project_identity(VENDOR "@VENDOR@" CONTACT "@CONTACT@" ID_PREFIX "@ID_PREFIX@")

# Every folder under modules/ with a CMakeLists.txt is a module.
add_subdirectory(modules)

# Each module's tests, `sehost validate` on its plug-in file and the VST3
# validator on its bundle: `ctest` (the presets' test step) runs them.
se_add_module_checks()
)";

// Listing no module by name is what lets a module folder be added without editing this file. The
// scan happens at configure time, so a build alone does not notice a new folder.
const char kModulesCMakeLists[] = R"(# Every sub-folder holding a CMakeLists.txt is a module: a new folder is
# found when the project is configured again, without a line changed here.
se_add_module_folders(module)
)";

// Workflow presets need version 6 of the preset format, which came with CMake 3.25; the version,
// the minimum stated here and the one in kTopCMakeLists belong together. Inherited cacheVariables
// are merged, so win32 keeps the Release build type from base and adds SE_TARGET. binaryDir uses
// the preset's name, which keeps the targets' caches apart: native builds in build/native, win32
// in build/win32. A further target needs an entry in all four lists, since a workflow's steps
// refer to configure, build and test presets by name.
const char kPresets[] = R"({
  "version": 6,
  "cmakeMinimumRequired": { "major": 3, "minor": 25, "patch": 0 },
  "configurePresets": [
    {
      "name": "base",
      "hidden": true,
      "generator": "Ninja",
      "binaryDir": "${sourceDir}/build/${presetName}",
      "cacheVariables": { "CMAKE_BUILD_TYPE": "Release" }
    },
    {
      "name": "native",
      "inherits": "base",
      "displayName": "x86_64 Linux: the .so, the LV2 and VST3 bundles, the tests and checks"
    },
    {
      "name": "win32",
      "inherits": "base",
      "displayName": "32-bit Windows: the .sep and its tests, under Wine",
      "toolchainFile": "${sourceDir}/cmake/sdk-toolchain.cmake",
      "cacheVariables": { "SE_TARGET": "mingw-i686" }
    },
    {
      "name": "win64",
      "inherits": "base",
      "displayName": "64-bit Windows: the VST3 bundles and CLAP plug-ins for Windows DAWs, their tests and the VST3 validator, under Wine",
      "toolchainFile": "${sourceDir}/cmake/sdk-toolchain.cmake",
      "cacheVariables": { "SE_TARGET": "mingw-x86_64" }
    },
    {
      "name": "i386",
      "inherits": "base",
      "displayName": "32-bit x86 Linux: the .so and its tests",
      "toolchainFile": "${sourceDir}/cmake/sdk-toolchain.cmake",
      "cacheVariables": { "SE_TARGET": "i386-linux" }
    }
  ],
  "buildPresets": [
    { "name": "native", "configurePreset": "native" },
    { "name": "win32", "configurePreset": "win32" },
    { "name": "win64", "configurePreset": "win64" },
    { "name": "i386", "configurePreset": "i386" }
  ],
  "testPresets": [
    { "name": "native", "configurePreset": "native", "output": { "outputOnFailure": true } },
    { "name": "win32", "configurePreset": "win32", "output": { "outputOnFailure": true } },
    { "name": "win64", "configurePreset": "win64", "output": { "outputOnFailure": true } },
    { "name": "i386", "configurePreset": "i386", "output": { "outputOnFailure": true } }
  ],
  "workflowPresets": [
    {
      "name": "native",
      "steps": [
        { "type": "configure", "name": "native" },
        { "type": "build", "name": "native" },
        { "type": "test", "name": "native" }
      ]
    },
    {
      "name": "win32",
      "steps": [
        { "type": "configure", "name": "win32" },
        { "type": "build", "name": "win32" },
        { "type": "test", "name": "win32" }
      ]
    },
    {
      "name": "win64",
      "steps": [
        { "type": "configure", "name": "win64" },
        { "type": "build", "name": "win64" },
        { "type": "test", "name": "win64" }
      ]
    },
    {
      "name": "i386",
      "steps": [
        { "type": "configure", "name": "i386" },
        { "type": "build", "name": "i386" },
        { "type": "test", "name": "i386" }
      ]
    }
  ]
}
)";

// CMake reads a toolchain file before find_package can run, so this text searches for the SDK
// itself. The first prefix holding the toolchain for SE_TARGET wins. A registry entry holds the
// line register_sdk() writes, <prefix>/lib/cmake/SEModuleSDK, so going up three folders gives the
// prefix again. An entry whose folder has gone fails the EXISTS test and is passed over. The two
// variables are handed on to the compiler checks because those start without the project's cache:
// with SE_TARGET missing there, the final include would name no toolchain.
const char kToolchain[] = R"(# The cross presets' toolchain (SE_TARGET: mingw-i686, mingw-x86_64 or
# i386-linux) is the
# module SDK's, from the SDK that find_package will take: CMAKE_PREFIX_PATH
# (the variable, then the environment's), then CMake's user package
# registry, then /usr/local and /usr. The SDK checks at configure that both
# are the same SDK.
if(NOT SE_TOOLCHAIN_SDK)
  string(REPLACE ":" ";" _se_environment_prefixes "$ENV{CMAKE_PREFIX_PATH}")
  set(_se_prefixes ${CMAKE_PREFIX_PATH} ${_se_environment_prefixes})
  file(GLOB _se_registry "$ENV{HOME}/.cmake/packages/SEModuleSDK/*")
  foreach(_se_entry IN LISTS _se_registry)
    file(STRINGS "${_se_entry}" _se_config_dir LIMIT_COUNT 1)
    list(APPEND _se_prefixes "${_se_config_dir}/../../..")
  endforeach()
  foreach(_se_prefix IN LISTS _se_prefixes ITEMS /usr/local /usr)
    if(EXISTS "${_se_prefix}/share/se-module-sdk/cmake/toolchains/${SE_TARGET}.cmake")
      get_filename_component(SE_TOOLCHAIN_SDK "${_se_prefix}" REALPATH)
      break()
    endif()
  endforeach()
  if(NOT SE_TOOLCHAIN_SDK)
    message(FATAL_ERROR "No module SDK with a ${SE_TARGET} toolchain: set CMAKE_PREFIX_PATH to the SDK's folder")
  endif()
endif()
# The compiler checks run this file again in projects of their own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SE_TOOLCHAIN_SDK SE_TARGET)
include("${SE_TOOLCHAIN_SDK}/share/se-module-sdk/cmake/toolchains/${SE_TARGET}.cmake")
)";

// The leading slash ties the rule to the project's root, where the presets put their build trees;
// a folder named build deeper down is still tracked.
const char kGitignore[] = R"(/build/
)";

// The build paths and preset names in this text repeat what kPresets sets, and the module's file
// names repeat those in module_files(). Nothing checks that they agree, so a change there has to
// be made here as well.
const char kReadme[] = R"(# @NAME@

Audio modules built on the module SDK @SDK_VERSION@: each as a plug-in for
the host application (`.so` on Linux, `.sep` for 32-bit Windows), an LV2
bundle, a VST3 bundle and a CLAP plug-in for Linux DAWs, and a VST3 bundle
and a CLAP plug-in for 64-bit Windows DAWs.

## The two commands

```sh
cmake --workflow --preset native   # x86_64: build, the modules' tests, validate, the VST3 and CLAP validators
cmake --workflow --preset win32    # the .sep files and their tests, under Wine
```

What they build is in `build/native` (`plugins/`, `lv2/`, `vst3/`, `clap/`)
and `build/win32/plugins`. `cmake --workflow --preset i386` builds and
tests the 32-bit Linux plug-ins. `cmake --workflow --preset win64` builds
the VST3 bundles and CLAP plug-ins for 64-bit Windows DAWs
(`build/win64/vst3/`, `build/win64/clap/`; DAWs look for them in
`C:\Program Files\Common Files\VST3` and `...\CLAP`) and runs the
modules' tests and the VST3 validator on them under Wine's 64-bit loader
(it needs g++-mingw-w64-x86-64-posix and wine64).

The project names no folder of the SDK: it takes the SDK `find_package`
finds (`CMAKE_PREFIX_PATH`, then CMake's user package registry, where
`sehost new` recorded its SDK, then `/usr`), and its configure step says
which one (`-- Module SDK <version> from <folder>`). After moving the SDK, point
`CMAKE_PREFIX_PATH` at its new folder. Ninja builds it, as many jobs at a
time as the machine has cores.

## Its plug-ins' identity

`se_project_identity` in `CMakeLists.txt` names the vendor DAWs show, a
web or e-mail address, and the prefix of every plug-in's id
(`@ID_PREFIX@`). Set your own there (or give `sehost new` `--vendor`,
`--contact` and `--id-prefix`) before anyone saves a DAW project with these
plug-ins: a DAW finds them again by that id.

## A module

Each folder under `modules/` with a `CMakeLists.txt` is a module:
`Module.h` and `Module.cpp` (its pin table, its arithmetic, its state
rule) and `module_test.cpp`. A new folder is found at the next configure.
The SDK's guide (`share/doc/se-module-sdk/writing-a-module.md`) says how
to write one.
)";

// Changing to the script's parent folder first makes it work from any directory, and makes sure
// the build folder it deletes is the project's own. With set -e a failing native workflow stops
// the run before win32 starts. The script is run directly, so NewCommand::run() adds the execute
// bits to it, and it recognises the file by the exact path ci/run.
const char kCiScript[] = R"(#!/usr/bin/env bash
# What CI runs: both workflows, from a clean build folder. The machine needs
# the SDK (CMAKE_PREFIX_PATH, CMake's user package registry or /usr), cmake,
# ninja-build, g++, lv2-dev, googletest, g++-mingw-w64-i686 and wine.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
rm -rf build
cmake --workflow --preset native
cmake --workflow --preset win32
)";

// ---------------------------------------------------------------- a formula module

const char kFormulaCMakeLists[] = R"(se_add_module(@NAME@ FORMULA @FORMULA@ @NAME@_formula.h)
)";

// The struct's name and the file's name are each spelled in several places that must agree: here,
// in kFormulaCMakeLists, in kFormulaModuleH and in the path module_files() builds. For a module
// named gain they are GainFormula and gain_formula.h.
const char kFormulaHeader[] = R"(// @TITLE@, one sample: Output = Input × Level.
#pragma once

#include "SEKernel.h"

struct @FORMULA@ {
    // The module's arithmetic, one sample at a time. The framework runs it
    // over whole blocks, compiled for each instruction set: plain float
    // arithmetic gives the same bits on every target and every loop.
    SE_KERNEL_INLINE static float apply(float input, float level) { return input * level; }
};
)";

// The member names are tied to kModuleCpp, whose pin table takes the addresses of input_buffer,
// level and output_buffer. The Pin values follow the order of that table's rows, so a pin added or
// moved in one has to be changed in the other, along with the count of 3.
const char kFormulaModuleH[] = R"(// @TITLE@: Output = Input × Level, where Level is a parameter (a float the
// host writes). The formula (@NAME@_formula.h) takes it like an audio input.
#pragma once

#include "SEAudioModule.h"
#include "@NAME@_formula.h"

class Module : public SEFormulaModule<Module, @FORMULA@> {
public:
    using SEFormulaModule::SEFormulaModule;

    enum Pin { INPUT, LEVEL, OUTPUT };
    static const SEModuleTexts texts;
    static const SEPinTable<3> pin_table;

    // Output moves when Input does; a new Level is a step, then still again.
    state_type outputState() { return busiestInput(); }

private:
    float* input_buffer = nullptr;
    float level = 1.0f;  // written by the host
    float* output_buffer = nullptr;
};
)";

// Shared by both shapes, so it may use only what kFormulaModuleH and kAudioModuleH both declare.
// The table can name the private members because the initializer of a static member has the
// class's own access. Level's default is given here as 1, as in the headers' initial value, and
// its range as 0 to 4; kFormulaTest expects the same range text.
const char kModuleCpp[] = R"(#include "Module.h"

const SEModuleTexts Module::texts = {"@TITLE@", "@NAME@", "made with sehost new"};

constexpr SEPinTable<3> Module::pin_table = {
    seAudioIn<&Module::input_buffer>("Input", 0).symbol("input"),
    seValueIn<&Module::level>("Level", 1).range(0, 4).symbol("level"),
    // Every sample a product, never a copy: a CLAP host gets no subnormal
    // number without a pass over the output.
    seAudioOut<&Module::output_buffer>("Output").symbol("output").madeByArithmetic(),
};
)";

// reference_output repeats the product instead of calling the formula, so a mistake in the formula
// cannot hide in the expected values; a changed formula means changing both. The cases cover what
// a shortcut for zero would get wrong: -0.5 × 0 is -0, not 0, and infinity × 0 is NaN. The state
// cases follow busiestInput(): steady inputs give a steady output, while a Level that has just
// changed makes it static.
const char kFormulaTest[] = R"(// @TITLE@: its pin table, its arithmetic and its state rule. The tests every
// formula module shares run beside these: every loop and block length
// against reference_output over every float class, and the LV2 and VST3
// bundles against our host.
#include <gtest/gtest.h>

#include <limits>

#include "module_under_test.h"

// The arithmetic written plainly: what every path must give, bit for bit.
float reference_output(float input, float level) { return input * level; }

namespace {

TEST(@TITLE@, PinTable) {
    expect_pin_table({{"Input", DIR_IN, "0", nullptr},
                      {"Level", DIR_IN, "1", "range 0,4", PLUG_FLOAT},
                      {"Output", DIR_OUT, nullptr, nullptr}});
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Input, Level -> Output.
INSTANTIATE_TEST_SUITE_P(
    @TITLE@, Arithmetic,
    ::testing::Values(ArithmeticCase{"unity", {0.5f, 1.0f}, {0.5f}},
                      ArithmeticCase{"double", {-0.25f, 2.0f}, {-0.5f}},
                      ArithmeticCase{"zero keeps the sign", {-0.5f, 0.0f}, {-0.0f}},
                      ArithmeticCase{"infinite input, zero level", {kInf, 0.0f}, {kNaN}}));

constexpr state_type S0 = STATE_STEADY;
constexpr state_type S1 = STATE_STATIC;
constexpr state_type S2 = STATE_STREAMING;

// States of Input and Level; the input told last; the inputs' values; Output's state.
INSTANTIATE_TEST_SUITE_P(
    @TITLE@, StateRule,
    ::testing::Values(StateCase{"all steady", {S0, S0}, 1, {0.5f, 1.0f}, {S0}},
                      StateCase{"input streams", {S2, S0}, 1, {0.5f, 1.0f}, {S2}},
                      StateCase{"level just changed", {S0, S1}, 1, {0.5f, 1.0f}, {S1}}));

}  // namespace
)";

// ---------------------------------------------------------------- a module with a process routine

const char kAudioCMakeLists[] = R"(se_add_module(@NAME@)
)";

// Declares the same pins and members as kFormulaModuleH, which is what lets one kModuleCpp serve
// both. What differs is process(): it is only declared here, and its body comes from
// kAudioProcess, joined to the end of Module.cpp.
const char kAudioModuleH[] = R"(// @TITLE@: Output = Input × Level, written as a process routine: the shape
// for a module that is more than a formula of the current sample (memory,
// several samples at a time). Level is a parameter (a float the host writes).
#pragma once

#include "SEAudioModule.h"

class Module : public SEAudioModule<Module> {
public:
    using SEAudioModule::SEAudioModule;

    enum Pin { INPUT, LEVEL, OUTPUT };
    static const SEModuleTexts texts;
    static const SEPinTable<3> pin_table;

    // Samples [offset, offset + count) of the buffers.
    void process(int32_t offset, int32_t count);
    // Output moves when Input does; a new Level is a step, then still again.
    state_type outputState() { return busiestInput(); }

private:
    float* input_buffer = nullptr;
    float level = 1.0f;  // written by the host
    float* output_buffer = nullptr;
};
)";

// Appended to Module.cpp (kModuleCpp).
const char kAudioProcess[] = R"(
// Output may be Input's own buffer: each sample is read before it is written.
void Module::process(int32_t offset, int32_t count) {
    const float* in = input_buffer;
    float* out = output_buffer;
    if (in == nullptr || out == nullptr) return;  // a host may leave a pin without a buffer
    for (int32_t i = offset; i < offset + count; ++i) out[i] = in[i] * level;
}
)";

// The input is a ramp of 101 steps from -1 to 1, repeated over 1000 samples. Level is 0.5 for
// samples 0 to 332 and 3 from 333 on: sample 0 gives -1 × 0.5 = -0.5, and sample 333, whose place
// in the ramp is 30, gives about -0.4 × 3 = -1.2. A Level applied a sample early or late fails at
// the boundary. The sleep test can compare with plain equality because 0.25 × 2 is exactly 0.5 in
// float.
const char kAudioTest[] = R"(// @TITLE@: its output against its arithmetic written plainly, bit for bit,
// through a Level change inside a block, and its sleep while nothing moves.
#include <gtest/gtest.h>

#include <vector>

#include "Module.h"
#include "module_driver.h"
#include "sample_bits.h"
#include "test_host.h"

namespace {

// Our host with the module, opened.
struct Opened : TestHost<Module> {
    Opened() { host->open(); }
};

TEST(@TITLE@, OutputIsInputTimesLevelAtEverySample) {
    Opened h;
    std::vector<float> input(1000);
    for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<float>(i % 101) / 50.0f - 1.0f;
    DriveScript script;
    script.audio[Module::INPUT] = input;
    script.values = {{0, Module::LEVEL, 0.5}, {333, Module::LEVEL, 3.0}};
    script.states = {{0, Module::INPUT, STATE_STREAMING}};
    script.blocks = {64, 7, 256};
    const std::vector<float> output = drive(h, script).outputs[Module::OUTPUT];
    ASSERT_EQ(output.size(), input.size());
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_TRUE(same_bits(output[i], input[i] * (i < 333 ? 0.5f : 3.0f))) << "sample " << i;
}

// With Input and Level still, the module lets the host put it to sleep; its
// output holds its last value.
TEST(@TITLE@, SleepsWhileNothingMoves) {
    Opened h;
    DriveScript script;
    script.audio[Module::INPUT] = std::vector<float>(4096, 0.25f);
    script.values = {{0, Module::LEVEL, 2.0}};
    script.states = {{0, Module::INPUT, STATE_STATIC}};
    const Driven driven = drive(h, script);
    EXPECT_TRUE(driven.asleep.back());
    EXPECT_EQ(driven.outputs.at(Module::OUTPUT).back(), 0.5f);
}

}  // namespace
)";

// Takes the text by value and edits that copy, so the templates stay as they are. A text without
// tokens, such as kPresets, comes back unchanged; CMake's own ${...} forms are not touched, since
// only the exact names listed below are looked for.
std::string filled(std::string text, const ProjectFacts& facts) {
    std::string title = facts.name;
    // toupper is undefined for a negative char, hence the cast to unsigned char. Only the first
    // character changes: gain becomes Gain, while a name that starts with a capital already equals
    // its title.
    if (!title.empty()) title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
    // A token used in a template but absent from this table would reach the user's project as it
    // stands, so a new token needs its row here.
    const std::pair<const char*, std::string> fields[] = {
        {"@NAME@", facts.name},
        {"@TITLE@", title},
        {"@FORMULA@", title + "Formula"},
        {"@SDK_VERSION@", facts.sdk_version},
        {"@VENDOR@", facts.vendor},
        {"@CONTACT@", facts.contact},
        {"@ID_PREFIX@", facts.id_prefix},
    };
    // The search resumes after the inserted value, not at its start, so a value that contained its
    // own token could not make the loop run for ever. An empty value, such as a contact not given,
    // simply removes the token.
    for (const auto& [field, value] : fields)
        for (size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + value.size()))
            text.replace(at, std::string(field).size(), value);
    return text;
}

}  // namespace

// Picks the templates by shape, then fills them all in one pass. It writes nothing to disk: the
// caller gets paths and texts, and NewCommand::run() creates the folders and files.
std::vector<ProjectFile> module_files(const ProjectFacts& facts) {
    const std::string module = "modules/" + facts.name + "/";
    std::vector<ProjectFile> files;
    // Any shape other than audio gets the formula files; NewCommand::run() has refused unknown
    // shapes before this point.
    if (facts.shape == "audio") {
        files.push_back({module + "CMakeLists.txt", kAudioCMakeLists});
        files.push_back({module + "Module.h", kAudioModuleH});
        // One of the two arrays has to become a std::string before + can join them. The routine
        // comes last because it needs the Module.h that kModuleCpp includes.
        files.push_back({module + "Module.cpp", std::string(kModuleCpp) + kAudioProcess});
        files.push_back({module + "module_test.cpp", kAudioTest});
    } else {
        files.push_back({module + "CMakeLists.txt", kFormulaCMakeLists});
        // The name in this path is put together from the facts, as filled() works on texts only;
        // it has to match the include in kFormulaModuleH.
        files.push_back({module + facts.name + "_formula.h", kFormulaHeader});
        files.push_back({module + "Module.h", kFormulaModuleH});
        files.push_back({module + "Module.cpp", kModuleCpp});
        files.push_back({module + "module_test.cpp", kFormulaTest});
    }
    for (ProjectFile& file : files) file.text = filled(file.text, facts);
    return files;
}

// Returns the whole project in memory, so the texts are complete before NewCommand::run() writes
// its first file.
std::vector<ProjectFile> project_files(const ProjectFacts& facts) {
    // Paths are relative and use forward slashes; NewCommand::run() joins them to the project's
    // folder and creates the parent folders, so the order of the entries does not matter for that.
    std::vector<ProjectFile> files = {
        {"CMakeLists.txt", kTopCMakeLists},
        {"CMakePresets.json", kPresets},
        {"README.md", kReadme},
        {".gitignore", kGitignore},
        {"cmake/sdk-toolchain.cmake", kToolchain},
        {"ci/run", kCiScript},
        {"modules/CMakeLists.txt", kModulesCMakeLists},
    };
    // Runs before the module's files are added, because module_files() has already filled those;
    // each text is filled just once.
    for (ProjectFile& file : files) file.text = filled(file.text, facts);
    // The returned vector lives until the loop ends, so its entries can be moved out instead of
    // copied.
    for (ProjectFile& file : module_files(facts)) files.push_back(std::move(file));
    return files;
}

}  // namespace sehost
