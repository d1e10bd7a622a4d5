// What a face needs of its module besides the pin table: who the plug-in
// is. The build writes these into a small source of each binary's own
// (se_module_identity.cpp), so a face is compiled once and linked into
// every module's binary.
#pragma once

#include <cstdint>

// The plug-in's identity: its LV2 URI, and what its VST3 class ids and its
// CLAP id are made from, so that every format names the same plug-in.
extern const char seModuleUri[];
extern const char seModuleName[];      // its binary's name (and the name when the module gives none)
extern const char seModuleVersion[];
extern const char seModuleLv2Class[];  // its LV2 class (Plugin, AmplifierPlugin, ...)
// Who makes it: the project's vendor, and its web address or e-mail
// address (empty when the project gives none).
extern const char seModuleVendor[];
extern const char seModuleContact[];
// What it is to a DAW: "effect", "generator" or "analyser"; empty: a
// generator when it has no audio input, else an effect.
extern const char seModuleCategory[];
// Samples it plays on after its input stops: 0 for a formula,
// kSEInfiniteTail for a module that plays on until it sleeps.
extern const uint32_t seModuleTail;
constexpr uint32_t kSEInfiniteTail = 0xFFFFFFFFu;
