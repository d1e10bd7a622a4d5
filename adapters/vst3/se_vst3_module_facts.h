// What the VST3 face needs of a module besides its pin table: the URI its
// class ids are made from, its name, the version, and its tail in samples
// (0 for a formula; kInfiniteTail for a module that plays on until it
// sleeps). The build writes them into a small source of each module's own
// (se_vst3_declarations.cpp), so the face itself is compiled once and linked
// into every module's bundle.
#pragma once

#include <cstdint>

extern const char seVst3Uri[];
extern const char seVst3Name[];
extern const char seVst3Version[];
extern const uint32_t seVst3Tail;
