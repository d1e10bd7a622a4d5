// What the checks share, and every check's routine (each topic's file
// holds its own; checks.cpp lists them in one table).
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "checks.h"

namespace sehost::validate {

// Ends the check with this reason (CheckFailure).
[[noreturn]] void fail(const std::string& reason);
uint32_t bits_of(float value);
// An instance whose requests and events feed the check's trace; opened(): and opened.
std::unique_ptr<Instance> make(CheckContext& c, InstanceOptions options);
std::unique_ptr<Instance> opened(CheckContext& c, int32_t buffer_samples = 4096);
bool is_input(const Instance& i, int32_t slot);
bool is_output(const Instance& i, int32_t slot);
// Every audio input filled with random samples in [-1, 1).
void fill_audio(Instance& instance, std::mt19937& random, int32_t samples);
void copy_inputs(const Instance& from, Instance& to, int32_t samples);
// Every output sample of the instance, slot by slot.
std::vector<uint32_t> output_bits(Instance& instance, int32_t samples);
// Why a module's text is no printable, bounded text (`what` names it); empty when it is one.
std::string printable_problem(const char* text, const char* what);

void check_block_bounds(CheckContext& c);
void check_close_without_open(CheckContext& c);
void check_event_slots(CheckContext& c);
void check_events_in_block(CheckContext& c);
void check_exports(CheckContext& c);
void check_float_classes(CheckContext& c);
void check_fp_environment(CheckContext& c);
void check_framework_conventions(CheckContext& c);
void check_in_place(CheckContext& c);
void check_instances_independent(CheckContext& c);
void check_lifecycle_interleaved(CheckContext& c);
void check_lifecycle_repeat(CheckContext& c);
void check_module_description(CheckContext& c);
void check_pin_counts(CheckContext& c);
void check_pin_descriptions(CheckContext& c);
void check_process_entry(CheckContext& c);
void check_second_open(CheckContext& c);
void check_sleep(CheckContext& c);
void check_output_states(CheckContext& c);
void check_speed(CheckContext& c);
void check_split_blocks(CheckContext& c);
void check_threads(CheckContext& c);
void check_value_pins(CheckContext& c);

}  // namespace sehost::validate
