// The two functions a plug-in library exports, as a host calls them:
// getModuleProperties (ordinal 1) and makeModule (ordinal 2), plain C
// functions with the C calling convention on every target.
#pragma once

#include <cstdint>

#include "SERecords.h"

// Describes the library's module: 1 for index 0, else 0 (sdk_version is written either way).
typedef int32_t(SE_CDECL* GetModulePropertiesEntry)(int32_t index, SEModuleProperties* properties);
// Creates an instance of type `type` (1: audio side): the address of its binding record, or null.
typedef void*(SE_CDECL* MakeModuleEntry)(int32_t index, int32_t type, HostCallback callback, void* host_ptr);
