// Platform glue shared by every framework header: the calling-convention
// marker for entry points the host calls as plain functions. No system
// header comes in with it: a module sees the framework's names and its own
// (an enum value named OUTPUT, IN, ERROR, min or max builds on every
// target). The Win32 types the GUI side passes through are in
// se_win32_types.h.
#pragma once

#include <cstdint>

// The host calls process routines and the event entry as plain C functions
// whose first argument is the object. GCC for i686 Windows passes `this` of a
// member function in ECX (thiscall) unless told otherwise, so every member
// routine whose address is handed to the host carries this marker.
#if defined(_WIN32) && defined(__i386__)
#define SE_CDECL __attribute__((__cdecl__))
#else
#define SE_CDECL
#endif

// True on the 32-bit targets, where every shared record has its exact layout.
#define SE_32BIT (UINTPTR_MAX == 0xFFFFFFFFu)
