// The table of checks, and the trace every check keeps. Each check lives
// in the file of its topic (checks_*.cpp).
#include "checks.h"

#include <algorithm>
#include <cstdio>

#include "check_support.h"

namespace sehost::validate {

void TraceRing::add(const char* line) {
    // Copies the text, cut to fit with its terminator, so the caller's buffer may go away. Going
    // through "%s" keeps a percent sign in the line from being read as a format.
    std::snprintf(lines_[next_], kLineBytes, "%s", line);
    // Once the ring is full, next_ points at the oldest line, which the next add overwrites.
    next_ = (next_ + 1) % kLines;
    // Grows to kLines and stays there, so it counts the lines that hold text.
    used_ = std::min(used_ + 1, kLines);
}

void TraceRing::on_request(const Request& r) {
    char line[kLineBytes];
    // Opcode 5 with index 2, value 0 and a zero ptr reads "request 5 index 2 value 0 ptr 0". The
    // cast gives %lld the width it expects whatever the platform's pointer size.
    std::snprintf(line, sizeof line, "request %d index %d value %d ptr %lld", r.opcode, r.index, r.value,
                  static_cast<long long>(r.ptr));
    add(line);
}

void TraceRing::on_event(const SeEvent& e) {
    char line[kLineBytes];
    // The pointer is logged as a number and not followed, so an event with a wild or null pointer
    // can still be recorded.
    std::snprintf(line, sizeof line, "event type %d at %u parm %d ptr %lld", e.event_type,
                  static_cast<unsigned>(e.time_stamp), e.int_parm1,
                  static_cast<long long>(reinterpret_cast<intptr_t>(e.ptr_parm1)));
    add(line);
}

// Copies each line into a string of its own, so the result stays valid when later requests and
// events overwrite the ring.
std::vector<std::string> TraceRing::lines() const {
    std::vector<std::string> out;
    each_line([&](const char* line, size_t length) { out.emplace_back(line, length); });
    return out;
}

InstanceOptions CheckContext::options(int32_t buffer_samples) {
    InstanceOptions o;
    o.buffer_samples = buffer_samples;
    // The observer is a plain pointer into this context, so the context must outlive every
    // instance that still reports to it.
    o.observer = &trace;
    return o;
}

// The table is built on the first call and lives until the program ends, so references to its rows
// stay good. A row holds the check's name, what it looks at, the kind of rule behind it and the
// routine to run. A new check needs its routine declared in check_support.h and a row here.
// Rule::convention marks the framework check and Rule::report the last two rows, sleep and speed;
// the rest are Rule::format.
const std::vector<Check>& all_checks() {
    static const std::vector<Check> checks = {
        {"exports", "the file loads and both exports resolve", Rule::format, check_exports},
        {"module-description", "getModuleProperties answers for index 0 with printable, bounded texts", Rule::format,
         check_module_description},
        {"framework-conventions", "framework version exactly 2210, and a description for index 0 only",
         Rule::convention, check_framework_conventions},
        {"pin-descriptions", "pin descriptions run from 0 without gaps, known types and directions, numeric defaults",
         Rule::format, check_pin_descriptions},
        {"lifecycle-repeat", "1000 create/open/close cycles, heap growth per cycle measured", Rule::format,
         check_lifecycle_repeat},
        {"lifecycle-interleaved", "several instances created, opened and closed in interleaved order", Rule::format,
         check_lifecycle_interleaved},
        {"close-without-open", "instances closed without ever being opened", Rule::format, check_close_without_open},
        {"second-open", "MOD_OPEN again with the same and with more slots, then blocks", Rule::format,
         check_second_open},
        {"pin-counts", "open with 0 slots, fewer than described, exactly, and more; blocks and states on each",
         Rule::format, check_pin_counts},
        {"event-slots", "pin-state events naming every slot, out-of-range ones included", Rule::format,
         check_event_slots},
        {"block-bounds", "random blocks against protected pages: nothing outside the block, no write into inputs",
         Rule::format, check_block_bounds},
        {"split-blocks", "one block and the same samples split at random points give the same bits", Rule::format,
         check_split_blocks},
        {"instances-independent", "two instances processing in turns give what each gives alone", Rule::format,
         check_instances_independent},
        {"threads", "instances on four threads at once give identical bits", Rule::format, check_threads},
        {"in-place", "the output buffer given as each input gives the same bits", Rule::format, check_in_place},
        {"float-classes", "inputs of every float class cause no crash and no trap", Rule::format, check_float_classes},
        {"fp-environment", "MXCSR (and the x87 control word on 32-bit) left as found", Rule::format,
         check_fp_environment},
        {"process-entry", "process_ptr callable after open; every HOST_PROCESS_CHANGED matches a new entry",
         Rule::format, check_process_entry},
        {"events-in-block", "events at any sample inside blocks; delayed calls come back", Rule::format,
         check_events_in_block},
        {"value-pins", "float, int, short and byte inputs set across their range, past it, and to NaN, with blocks",
         Rule::format, check_value_pins},
        {"output-states", "with every input held steady, no audio output moves while its state says steady or static",
         Rule::format, check_output_states},
        {"sleep", "with every input held steady: output state and sleep request (warns when it never sleeps)",
         Rule::report, check_sleep},
        {"speed", "time per sample at 1024-sample blocks", Rule::report, check_speed},
    };
    return checks;
}

}  // namespace sehost::validate
