// What the shared tests of a formula module need to know of the module
// compiled into this test program: its formula's shape (any number of
// inputs and outputs), the reference its own test file writes, and tables
// of cases in that shape.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "Module.h"
#include "sample_bits.h"
#include "test_host.h"

using Formula = Module::Formula;
constexpr size_t kInputs = SEFormulaShape<Formula>::inputs;
constexpr size_t kOutputs = SEFormulaShape<Formula>::outputs;
using Inputs = std::array<float, kInputs>;
using Outputs = std::array<float, kOutputs>;
// What apply gives: a float, or std::array<float, kOutputs>.
using Result = decltype(std::apply(Formula::apply, Inputs{}));

// The module's arithmetic, written plainly in the module's own test file
// with apply's signature: the value every code path must give.
using Reference = decltype(Formula::apply);
Reference reference_output;

inline Outputs as_outputs(float value) { return {value}; }
inline Outputs as_outputs(const Outputs& values) { return values; }
inline Outputs reference_of(const Inputs& x) { return as_outputs(std::apply(reference_output, x)); }

// Our host with one instance of the module, opened with every described slot.
struct ModuleHost : TestHost<Module> {
    explicit ModuleHost(host::InstanceOptions options = {}) : TestHost(options) { host->open(); }
    // The slot of the formula's input k (the table's audio and value
    // inputs, in order) and of its output o (the audio outputs, in order).
    const host::Port& input_port(size_t k) const {
        size_t found = 0;
        for (const host::Port& port : host->ports().all())
            if ((port.kind == SESlotRole::audio_input || port.kind == SESlotRole::control_input) && found++ == k)
                return port;
        throw host::HostError("the formula has no input " + std::to_string(k));
    }
    int32_t input_slot(size_t k) const { return input_port(k).slot; }
    bool input_is_audio(size_t k) const { return input_port(k).kind == SESlotRole::audio_input; }
    int32_t output_slot(size_t o) const { return host->ports().of(SESlotRole::audio_output).at(o)->slot; }
    float* input(size_t k) { return host->buffer(input_slot(k)); }
    float* output(size_t o) { return host->buffer(output_slot(o)); }
    // Every input held at a constant value: an audio input across its whole
    // buffer, a value input (a parameter) in its variable, bit for bit.
    void fill_inputs(const Inputs& values) {
        for (size_t k = 0; k < kInputs; ++k) {
            if (input_is_audio(k)) {
                std::fill(input(k), input(k) + host->buffer_samples(), values[k]);
                continue;
            }
            const SEPinDescription& pin = input_port(k).description;
            if (pin.datatype == PLUG_FLOAT) std::memcpy(pin.variable_address, &values[k], sizeof(float));
            else seWritePinValue(pin.datatype, pin.variable_address, values[k]);
        }
    }
};

using InputStates = std::array<state_type, kInputs>;
using OutputStates = std::array<state_type, kOutputs>;

// Delivers a state to each input, the input `last` last; returns the states
// the module then sent on its outputs.
inline OutputStates settle_states(ModuleHost& h, const InputStates& states, size_t last) {
    auto tell = [&](size_t k) {
        h.host->deliver(SeEvent(0, EVT_PIN_STATUS, states[k], 0, reinterpret_cast<void*>(intptr_t{h.input_slot(k)})));
    };
    for (size_t k = 0; k < kInputs; ++k)
        if (k != last) tell(k);
    tell(last);
    OutputStates sent;
    for (size_t o = 0; o < kOutputs; ++o) sent[o] = h.host->pin_status(h.output_slot(o));
    return sent;
}

// The pin table as the host reads it through MOD_GET_PIN_PROPERTIES into a
// record it filled with a pattern first: unwritten fields keep the pattern.
struct PinRow {
    const char* name;
    EDirection direction;
    const char* default_value;   // null: not written
    const char* datatype_extra;  // null: not written
    EPlugDataType datatype = PLUG_AUDIO;
};

inline void expect_pin_table(const std::vector<PinRow>& rows) {
    ModuleHost h;
    const auto* object = reinterpret_cast<const char*>(h.module);
    std::vector<void*> variables;
    for (int32_t index = -1; index <= static_cast<int32_t>(rows.size()); ++index) {
        SEPinProperties record;
        std::memset(&record, 0xCD, sizeof record);
        SEPinProperties pattern = record;
        const intptr_t answer = h.host->dispatch(MOD_GET_PIN_PROPERTIES, index, 0, &record);
        if (index < 0 || index >= static_cast<int32_t>(rows.size())) {
            EXPECT_EQ(answer, 0) << index;
            EXPECT_EQ(std::memcmp(&record, &pattern, sizeof record), 0) << index;
            continue;
        }
        SCOPED_TRACE("pin " + std::to_string(index));
        const PinRow& row = rows[index];
        EXPECT_EQ(answer, 1);
        EXPECT_STREQ(record.name, row.name);
        EXPECT_EQ(record.direction, row.direction);
        EXPECT_EQ(record.datatype, row.datatype);
        const auto* variable = static_cast<const char*>(record.variable_address);
        EXPECT_TRUE(variable >= object && variable < object + sizeof(Module));
        variables.push_back(record.variable_address);
        if (row.default_value != nullptr) EXPECT_STREQ(record.default_value, row.default_value);
        else EXPECT_EQ(record.default_value, pattern.default_value);
        if (row.datatype_extra != nullptr) EXPECT_STREQ(record.datatype_extra, row.datatype_extra);
        else EXPECT_EQ(record.datatype_extra, pattern.datatype_extra);
        EXPECT_EQ(record.flags, pattern.flags);
        EXPECT_EQ(record.spare, pattern.spare);
    }
    for (size_t i = 0; i < variables.size(); ++i)
        for (size_t j = i + 1; j < variables.size(); ++j) EXPECT_NE(variables[i], variables[j]);
}

// One row of a module's arithmetic table: its inputs (in pin order) held
// constant, and what every sample of the outputs must be.
struct ArithmeticCase {
    const char* name;
    Inputs inputs;
    Result expected;
};

// One row of a module's state-rule table: the states delivered to the
// inputs (the input `last` last) while they hold `values`, and the states
// the module must send on its outputs.
struct StateCase {
    const char* name;
    InputStates states;
    size_t last;
    Inputs values;
    OutputStates expected;
};

inline std::ostream& operator<<(std::ostream& out, const ArithmeticCase& c) { return out << c.name; }
inline std::ostream& operator<<(std::ostream& out, const StateCase& c) { return out << c.name; }

// Each module's test file instantiates these with its own table.
class Arithmetic : public ::testing::TestWithParam<ArithmeticCase> {};
class StateRule : public ::testing::TestWithParam<StateCase> {};
