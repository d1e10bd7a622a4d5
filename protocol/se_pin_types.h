// The pin data types, in one table: what a type stores, how a host writes
// a number into a variable of it and reads one back, whether its values are
// whole numbers, and what the framework gives a pin of that type that names
// no variable. Adding a data type is a row here (and a row maker in
// SEPinTable.h when modules bind it); nothing else switches on types.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "SEConstants.h"

struct SEPinTypeInfo {
    EPlugDataType type;
    const char* name;       // as tools print it: "audio", "float", "int", "short", "byte"
    bool buffer;            // the variable holds a sample-buffer address (audio), not a value
    bool whole;             // values are whole numbers (and the LV2 control is lv2:integer)
    double lowest, highest; // the values the variable can hold
    void (*write)(void* variable, double value);  // a number into the variable (values only)
    double (*read)(const void* variable);         // the variable as a number (values only)
};

namespace sepintypes {

// A whole-number type: a number rounds to nearest and saturates at the
// type's bounds; NaN writes 0.
template <class T>
void writeWhole(void* variable, double value) {
    constexpr double low = std::numeric_limits<T>::lowest(), high = std::numeric_limits<T>::max();
    *static_cast<T*>(variable) = static_cast<T>(std::isnan(value) ? 0.0 : std::nearbyint(value < low ? low : value > high ? high : value));
}
template <class T>
double readAs(const void* variable) {
    return static_cast<double>(*static_cast<const T*>(variable));
}
// A float: a number past the float range is an infinity of its sign.
inline void writeFloat(void* variable, double value) {
    constexpr double kMax = std::numeric_limits<float>::max();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    *static_cast<float*>(variable) = value > kMax ? kInf : value < -kMax ? -kInf : static_cast<float>(value);
}
inline void writeNothing(void*, double) {}
inline double readNothing(const void*) { return 0.0; }

constexpr double kFloatMax = std::numeric_limits<float>::max();

}  // namespace sepintypes

inline constexpr SEPinTypeInfo seTypeTable[] = {
    {PLUG_AUDIO, "audio", true, false, -sepintypes::kFloatMax, sepintypes::kFloatMax, sepintypes::writeNothing,
     sepintypes::readNothing},
    {PLUG_FLOAT, "float", false, false, -sepintypes::kFloatMax, sepintypes::kFloatMax, sepintypes::writeFloat,
     sepintypes::readAs<float>},
    {PLUG_INT, "int", false, true, INT32_MIN, INT32_MAX, sepintypes::writeWhole<int32_t>, sepintypes::readAs<int32_t>},
    {PLUG_SHORT, "short", false, true, INT16_MIN, INT16_MAX, sepintypes::writeWhole<int16_t>,
     sepintypes::readAs<int16_t>},
    {PLUG_BYTE, "byte", false, true, 0, UINT8_MAX, sepintypes::writeWhole<uint8_t>, sepintypes::readAs<uint8_t>},
};

// The row of a data type; null for a type with no storage (every value
// outside the table, negative ones included).
constexpr const SEPinTypeInfo* sePinType(int32_t type) {
    for (const SEPinTypeInfo& info : seTypeTable)
        if (info.type == type) return &info;
    return nullptr;
}

// Whether `type` holds whole numbers (an unknown type does not). Compares no
// pointers: a pin table works it out at compile time in a sanitized build too.
constexpr bool sePinTypeIsWhole(int32_t type) {
    for (const SEPinTypeInfo& info : seTypeTable)
        if (info.type == type) return info.whole;
    return false;
}

// A value type: a number the host writes into a variable (not a buffer).
constexpr bool sePinHoldsValue(int32_t type) {
    const SEPinTypeInfo* info = sePinType(type);
    return info != nullptr && !info->buffer;
}

// Writes `value` into a value pin's variable as its type stores it; a null
// variable, an audio pin or a type without storage is left alone.
inline void seWritePinValue(int32_t type, void* variable, double value) {
    const SEPinTypeInfo* info = sePinType(type);
    if (info != nullptr && variable != nullptr) info->write(variable, value);
}

// A value pin's variable as a number; 0 for audio, a type without storage or no variable.
inline double seReadPinValue(int32_t type, const void* variable) {
    const SEPinTypeInfo* info = sePinType(type);
    return info != nullptr && variable != nullptr ? info->read(variable) : 0.0;
}
