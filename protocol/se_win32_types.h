// The little of Win32 that the GUI side names (a device-context handle and
// a point), both only passed through: the framework never looks inside
// them. Windows builds take Win32's own; elsewhere these stand in, laid out
// alike. Only the GUI side includes this: an audio module sees no system
// header.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
// Device-context handle: an opaque handle the host hands to `paint`.
typedef void* HDC;

// A point in window coordinates, as Win32 lays it out: x, then y.
struct tagPOINT {
    int32_t x;
    int32_t y;
};
typedef tagPOINT POINT;
#endif
