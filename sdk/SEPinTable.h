// A module's pin table as data: one row per pin description, each bound to
// the module variable the host writes the pin's value into. A row states
// the pin's data type by its maker (seAudioIn, seValueIn, ...) and the
// compiler checks that the bound variable has that type's storage:
//
//   float* signal_buffer;  ->  seAudioIn<&Module::signal_buffer>("Signal", 0)
//   float cutoff;          ->  seValueIn<&Module::cutoff>("Cutoff", 1000).range(1, 20000)
//
// A default and a range are numbers; the description's texts ("1000",
// "range 1,20000") are written from them, at compile time, by the rule the
// hosts read them with. What only a host showing controls needs (LV2: a
// knob for an audio input, its range, a unit, a stable symbol) is said in
// the row as well, and never written to the format's record:
//
//   seAudioIn<&Module::gain_buffer>("Gain", 5).symbol("gain").asControl(-10, 10)
//   seValueIn<&Module::cutoff>("Cutoff", 1000).range(1, 20000).symbol("cutoff").inUnit(SEPinUnit::hertz)
//
// Define the table constexpr: a row's mistake (a range whose low is above
// its high, a default outside the range) then stops the build at that row,
// naming the mistake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>

#include "SERecords.h"
#include "se_pin_numbers.h"

class SEModule_base;

// A row's mistakes, each a function of its own name: a row that makes one
// calls it, and as none of them is constexpr (or defined), a constexpr
// table stops compiling there, the compiler naming the function.
namespace sePinTableMistake {
void range_low_is_above_high();
void default_is_outside_the_range();
void fixed_copies_are_not_1_to_256();
void only_an_audio_output_is_made_by_arithmetic();
void only_the_last_row_may_repeat();
void two_rows_bind_the_same_variable();
void a_logarithmic_control_needs_a_range_above_0();
}  // namespace sePinTableMistake

// The data type whose storage a module variable of type Variable is. Any
// other type has no data type: a row bound to it does not compile.
template <class Variable>
struct SEPinDataType;
template <>
struct SEPinDataType<float*> : std::integral_constant<EPlugDataType, PLUG_AUDIO> {};  // a sample-buffer address
template <>
struct SEPinDataType<float> : std::integral_constant<EPlugDataType, PLUG_FLOAT> {};
template <>
struct SEPinDataType<int32_t> : std::integral_constant<EPlugDataType, PLUG_INT> {};
template <>
struct SEPinDataType<int16_t> : std::integral_constant<EPlugDataType, PLUG_SHORT> {};
template <>
struct SEPinDataType<uint8_t> : std::integral_constant<EPlugDataType, PLUG_BYTE> {};

// What a pointer to a data member names: its class and its type.
template <class MemberPointer>
struct SEMemberOf;
template <class Owner, class Variable>
struct SEMemberOf<Variable Owner::*> {
    using owner = Owner;
    using variable = Variable;
};

// The address of member Variable in the instance `module` (of the member's class).
template <auto Variable>
void* seVariableIn(SEModule_base* module) {
    using Owner = typename SEMemberOf<decltype(Variable)>::owner;
    return &(static_cast<Owner*>(module)->*Variable);
}

// Which module variable a row binds, comparable while the table compiles:
// the member, seen from the framework's base (one field per storage type;
// the others stay null). Two rows with equal keys bind the same variable.
struct SEVariableKey {
    float* SEModule_base::*buffer = nullptr;
    float SEModule_base::*real = nullptr;
    int32_t SEModule_base::*whole = nullptr;
    int16_t SEModule_base::*short_whole = nullptr;
    uint8_t SEModule_base::*byte = nullptr;

    template <class Variable, class Owner>
    static constexpr SEVariableKey of(Variable Owner::*member) {
        SEVariableKey key;
        key.at<Variable>() = static_cast<Variable SEModule_base::*>(member);
        return key;
    }
    constexpr bool binds() const {
        return buffer != nullptr || real != nullptr || whole != nullptr || short_whole != nullptr || byte != nullptr;
    }
    constexpr bool operator==(const SEVariableKey& other) const {
        return buffer == other.buffer && real == other.real && whole == other.whole &&
               short_whole == other.short_whole && byte == other.byte;
    }

private:
    template <class Variable>
    constexpr Variable SEModule_base::*& at() {
        if constexpr (std::is_same_v<Variable, float*>) return buffer;
        else if constexpr (std::is_same_v<Variable, float>) return real;
        else if constexpr (std::is_same_v<Variable, int32_t>) return whole;
        else if constexpr (std::is_same_v<Variable, int16_t>) return short_whole;
        else return byte;
    }
};

// The fields a module's description sets. A null text or a zero flags word
// is not written, so the record keeps what its owner put there.
// What a pin's number counts, for hosts that label a control with it (an
// LV2 host shows "Hz" beside a knob).
enum class SEPinUnit : uint8_t { none, hertz, samples, decibels, seconds };

// What a host that shows pins as controls (an LV2 host) needs besides the
// format's description. The host application never sees it: nothing of it
// is written to the format's record.
struct SEControlHints {
    bool control = false;    // an audio input a user sets as a control (a value pin is one anyway)
    bool has_range = false;  // the control's range where the row gives none
    double low = 0.0, high = 0.0;
    SEPinUnit unit = SEPinUnit::none;
    bool logarithmic = false;  // its knob's steps are ratios (a frequency)
    const char* symbol = nullptr;  // the stable name LV2 hosts save it by; null: made from the name
    static constexpr int32_t kDefaultCopies = 2;
    int32_t fixed_copies = kDefaultCopies;  // slots of a repeating row where the ports are fixed
    bool made_by_arithmetic = false;  // an output never a copy of a sample (SEPinRow::madeByArithmetic)
};

struct SEPinRow {
    void* (*variable)(SEModule_base* module) = nullptr;  // the bound variable of an instance; null: none
    const char* name = nullptr;                          // e.g. "Signal"
    EDirection direction = DIR_IN;                       // DIR_IN or DIR_OUT
    EPlugDataType datatype = PLUG_AUDIO;                 // from the bound variable
    SEVariableKey bound{};                               // which variable; none for a GUI pin
    int32_t flags = 0;                         // PinFlag bits; 0: not written
    bool has_default = false;                  // the pin's default, as a number
    double default_number = 0.0;
    bool has_range = false;                    // the range of its values, as numbers
    double minimum = 0.0, maximum = 0.0;
    SEControlHints hints{};                    // for hosts that show controls; never written
    SEPinText default_value{};                 // the default as the record says it; none: not written
    SEPinText datatype_extra{};                // the range as the record says it; none: not written

    // The pin's default: the value its variable (or every sample of its
    // buffer) holds while nothing is connected.
    constexpr SEPinRow withDefault(double value) const {
        if (has_range && !(minimum <= value && value <= maximum)) sePinTableMistake::default_is_outside_the_range();
        if (hints.has_range && !(hints.low <= value && value <= hints.high))
            sePinTableMistake::default_is_outside_the_range();
        SEPinRow row = *this;
        row.has_default = true;
        row.default_number = value;
        row.default_value = seDefaultText(value, datatype);
        return row;
    }
    // The range a host offers for the pin, `low` < `high`. A hint: the
    // module itself is never limited by it.
    constexpr SEPinRow range(double low, double high) const {
        if (!(low <= high)) sePinTableMistake::range_low_is_above_high();
        if (has_default && !(low <= default_number && default_number <= high))
            sePinTableMistake::default_is_outside_the_range();
        SEPinRow row = *this;
        row.has_range = true;
        row.minimum = low;
        row.maximum = high;
        row.datatype_extra = seRangeText(low, high, datatype);
        return row;
    }
    // Texts written as they stand, for what numbers cannot say: another
    // qualification of the type than a range, or (in a host's tests) a text
    // no number gives, such as "inf". `text` must outlive the table.
    constexpr SEPinRow defaultText(const char* text) const {
        SEPinRow row = *this;
        row.default_value = SEPinText{};
        row.default_value.given = text;
        return row;
    }
    constexpr SEPinRow extraText(const char* text) const {
        SEPinRow row = *this;
        row.datatype_extra = SEPinText{};
        row.datatype_extra.given = text;
        return row;
    }

    // The same row, repeated by the host over every slot past the last
    // description (only the table's last row may do so). Slots past the
    // first get the framework's storage: read them through getPin(slot).
    constexpr SEPinRow autoDuplicate() const { return withFlags(PIN_FLAG_AUTO_DUPLICATE); }
    // The same row, seen by the module's GUI side as well.
    constexpr SEPinRow alsoOnGui() const { return withFlags(PIN_FLAG_GUI_SIDE | PIN_FLAG_DSP_SIDE); }
    // An audio input a host that shows controls (an LV2 host) offers as a
    // knob, not as an audio port; with low and high, the knob's range where
    // the row has none (the module itself is never limited by it).
    constexpr SEPinRow asControl() const {
        SEPinRow row = *this;
        row.hints.control = true;
        return row;
    }
    constexpr SEPinRow asControl(double low, double high) const {
        if (!(low <= high)) sePinTableMistake::range_low_is_above_high();
        if (has_default && !(low <= default_number && default_number <= high))
            sePinTableMistake::default_is_outside_the_range();
        SEPinRow row = asControl();
        row.hints.has_range = true;
        row.hints.low = low;
        row.hints.high = high;
        return row;
    }
    // The symbol a host saves the pin by ("pos_scale"), kept when the pin is renamed.
    constexpr SEPinRow symbol(const char* stable) const {
        SEPinRow row = *this;
        row.hints.symbol = stable;
        return row;
    }
    // How many slots a host whose ports are fixed when it loads the module
    // (an LV2 host) gives this auto-duplicated row, the first included: 1 to
    // 256, as the LV2 build checks.
    constexpr SEPinRow fixedCopies(int32_t count) const {
        if (count < 1 || count > 256) sePinTableMistake::fixed_copies_are_not_1_to_256();
        SEPinRow row = *this;
        row.hints.fixed_copies = count;
        return row;
    }
    // A control whose steps are ratios, a frequency's: hosts move its knob
    // on a logarithmic scale. Its range (.range() or .asControl(low, high))
    // must lie above 0.
    constexpr SEPinRow logarithmic() const {
        SEPinRow row = *this;
        row.hints.logarithmic = true;
        return row;
    }
    // An audio output whose every sample is the result of floating-point
    // arithmetic: never a sample copied from an input, a table or a buffer
    // (memcpy, std::copy, a pass-through, a bit-wise select), unless handed
    // on through sePassSamples (SESamples.h), which multiplies by 1. A processor
    // told to flush subnormal numbers then never writes one there, so a
    // host that wants none (a CLAP host) need not look for them: the pass
    // over the output that clears them is left out. A wrong promise lets a
    // subnormal through; the shared CLAP tests feed subnormal input and
    // catch it.
    constexpr SEPinRow madeByArithmetic() const {
        if (direction != DIR_OUT || datatype != PLUG_AUDIO) sePinTableMistake::only_an_audio_output_is_made_by_arithmetic();
        SEPinRow row = *this;
        row.hints.made_by_arithmetic = true;
        return row;
    }
    // The unit of the pin's number, shown beside its control.
    constexpr SEPinRow inUnit(SEPinUnit unit) const {
        SEPinRow row = *this;
        row.hints.unit = unit;
        return row;
    }

private:
    constexpr SEPinRow withFlags(int32_t more) const {
        SEPinRow row = *this;
        row.flags |= more;
        return row;
    }
};

// A row of data type `Type`, bound to member Variable.
template <EPlugDataType Type, auto Variable>
constexpr SEPinRow sePinRow(EDirection direction, const char* name) {
    using Bound = typename SEMemberOf<decltype(Variable)>::variable;
    static_assert(SEPinDataType<Bound>::value == Type, "the row's data type is not the type of the variable it binds");
    return SEPinRow{&seVariableIn<Variable>, name, direction, Type, SEVariableKey::of(Variable)};
}

// An audio pin: its variable is a float*, the address of the sample buffer.
template <auto Variable>
constexpr SEPinRow seAudioIn(const char* name) {
    return sePinRow<PLUG_AUDIO, Variable>(DIR_IN, name);
}
template <auto Variable>
constexpr SEPinRow seAudioIn(const char* name, double default_value) {
    return seAudioIn<Variable>(name).withDefault(default_value);
}
template <auto Variable>
constexpr SEPinRow seAudioOut(const char* name) {
    return sePinRow<PLUG_AUDIO, Variable>(DIR_OUT, name);
}

// A value pin: a float, int32_t, int16_t (short) or uint8_t (byte)
// variable, which the host writes the value into.
template <auto Variable>
constexpr EPlugDataType seValueType() {
    constexpr EPlugDataType type = SEPinDataType<typename SEMemberOf<decltype(Variable)>::variable>::value;
    static_assert(type != PLUG_AUDIO, "a value pin binds a float, int32_t, int16_t or uint8_t, not a buffer");
    return type;
}
template <auto Variable>
constexpr SEPinRow seValueIn(const char* name) {
    return sePinRow<seValueType<Variable>(), Variable>(DIR_IN, name);
}
template <auto Variable>
constexpr SEPinRow seValueIn(const char* name, double default_value) {
    return seValueIn<Variable>(name).withDefault(default_value);
}
// An output's range is the range of what it writes: .range(0, 1).
template <auto Variable>
constexpr SEPinRow seValueOut(const char* name) {
    return sePinRow<seValueType<Variable>(), Variable>(DIR_OUT, name);
}

// A pin of the GUI side alone: the audio side binds nothing to it.
constexpr SEPinRow seGuiPin(EPlugDataType type, EDirection direction, const char* name) {
    return SEPinRow{nullptr, name, direction, type, SEVariableKey{}, PIN_FLAG_GUI_SIDE};
}

// A module's pin table: its N rows, in the order of the module's pins.
//
//   static const SEPinTable<2> pin_table;              // in the class
//   constexpr SEPinTable<2> Module::pin_table = {...};  // its definition
//
// Defined constexpr, the table's own mistakes stop the build there, named:
// a repeated row that is not the last, two rows bound to one variable, a
// logarithmic control without a range above 0.
template <size_t N>
struct SEPinTable {
    static_assert(N >= 1, "a module needs a pin table of at least one row");
    SEPinRow rows[N];

    template <class... Rows>
    constexpr SEPinTable(const Rows&... given) : rows{given...} {
        static_assert(sizeof...(Rows) == N, "the table has not as many rows as its declaration says");
        for (size_t i = 0; i + 1 < N; ++i)
            if ((rows[i].flags & PIN_FLAG_AUTO_DUPLICATE) != 0) sePinTableMistake::only_the_last_row_may_repeat();
        for (const SEPinRow& row : rows) {
            // The range hosts show: the row's, else the control's own.
            const double low = row.has_range ? row.minimum : row.hints.low;
            if (row.hints.logarithmic && (!(row.has_range || row.hints.has_range) || !(low > 0)))
                sePinTableMistake::a_logarithmic_control_needs_a_range_above_0();
        }
        for (size_t i = 0; i < N; ++i)
            for (size_t j = i + 1; j < N; ++j)
                if (rows[i].bound.binds() && rows[i].bound == rows[j].bound)
                    sePinTableMistake::two_rows_bind_the_same_variable();
    }

    static constexpr size_t size() { return N; }
    constexpr const SEPinRow* begin() const { return rows; }
    constexpr const SEPinRow* end() const { return rows + N; }
    constexpr const SEPinRow& operator[](size_t index) const { return rows[index]; }
};

// A module's pin table as a pointer and a count, for code that is not a
// template of the module (an adapter compiled into the same library).
struct SEPinRows {
    const SEPinRow* rows = nullptr;
    size_t count = 0;
};
template <class Table>
struct SEIsPinTable : std::false_type {};
template <size_t N>
struct SEIsPinTable<SEPinTable<N>> : std::true_type {};
template <class M, class = void>
struct SEHasPinTable : std::false_type {};
template <class M>
struct SEHasPinTable<M, std::void_t<decltype(M::pin_table)>>
    : SEIsPinTable<std::remove_cv_t<decltype(M::pin_table)>> {};
template <class M, class = void>
struct SENamesAPinTable : std::false_type {};  // a pin_table of any type
template <class M>
struct SENamesAPinTable<M, std::void_t<decltype(M::pin_table)>> : std::true_type {};
// Module M's rows; none for a module that answers the host without a table.
template <class M>
SEPinRows sePinRowsOf() {
    if constexpr (SEHasPinTable<M>::value) return SEPinRows{M::pin_table.begin(), std::size(M::pin_table)};
    else return SEPinRows{};
}

// Writes row `index` of `table`, bound to that row's variable in `module`,
// and answers true; answers false and writes nothing for an index outside
// the table. spare is never written.
template <size_t N>
bool seDescribePin(const SEPinTable<N>& table, SEModule_base* module, int32_t index,
                   SEPinProperties* properties) {
    if (index < 0 || static_cast<size_t>(index) >= N) return false;
    const SEPinRow& row = table[index];
    properties->variable_address = row.variable != nullptr ? row.variable(module) : nullptr;
    properties->direction = row.direction;
    properties->datatype = row.datatype;
    properties->name = row.name;
    if (row.default_value.c_str() != nullptr) properties->default_value = row.default_value.c_str();
    if (row.datatype_extra.c_str() != nullptr) properties->datatype_extra = row.datatype_extra.c_str();
    if (row.flags != 0) properties->flags = row.flags;
    return true;
}
