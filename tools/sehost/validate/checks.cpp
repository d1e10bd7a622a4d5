#include "checks.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

#include "common/emulation.h"
#include "common/random.h"
#include "platform.h"

namespace sehost::validate {

void TraceRing::add(const char* line) {
    std::snprintf(lines_[next_], kLineBytes, "%s", line);
    next_ = (next_ + 1) % kLines;
    used_ = std::min(used_ + 1, kLines);
}

void TraceRing::on_request(const Request& r) {
    char line[kLineBytes];
    std::snprintf(line, sizeof line, "request %d index %d value %d ptr %lld", r.opcode, r.index, r.value,
                  static_cast<long long>(r.ptr));
    add(line);
}

void TraceRing::on_event(const SeEvent& e) {
    char line[kLineBytes];
    std::snprintf(line, sizeof line, "event type %d at %u parm %d ptr %lld", e.event_type,
                  static_cast<unsigned>(e.time_stamp), e.int_parm1,
                  static_cast<long long>(reinterpret_cast<intptr_t>(e.ptr_parm1)));
    add(line);
}

std::vector<std::string> TraceRing::lines() const {
    std::vector<std::string> out;
    each_line([&](const char* line, size_t length) { out.emplace_back(line, length); });
    return out;
}

InstanceOptions CheckContext::options(int32_t buffer_samples) {
    InstanceOptions o;
    o.buffer_samples = buffer_samples;
    o.observer = &trace;
    return o;
}

namespace {

[[noreturn]] void fail(const std::string& reason) { throw CheckFailure(reason); }

uint32_t bits_of(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::unique_ptr<Instance> make(CheckContext& c, InstanceOptions options) {
    return std::make_unique<Instance>(*c.entries, std::move(options));
}

std::unique_ptr<Instance> opened(CheckContext& c, int32_t buffer_samples = 4096) {
    auto instance = make(c, c.options(buffer_samples));
    instance->open();
    return instance;
}

bool is_input(const Instance& i, int32_t slot) { return i.ports().slot(slot).kind == PortKind::audio_input; }
bool is_output(const Instance& i, int32_t slot) { return i.ports().slot(slot).kind == PortKind::audio_output; }

void fill_audio(Instance& instance, std::mt19937& random, int32_t samples) {
    std::uniform_real_distribution<float> audio(-1.0f, 1.0f);
    for (int32_t slot = 0; slot < instance.pin_count(); ++slot)
        if (is_input(instance, slot))
            for (int32_t i = 0; i < samples; ++i) instance.buffer(slot)[i] = audio(random);
}

void copy_inputs(const Instance& from, Instance& to, int32_t samples) {
    for (int32_t slot = 0; slot < from.pin_count() && slot < to.pin_count(); ++slot)
        if (is_input(from, slot))
            std::memcpy(to.buffer(slot), from.buffer(slot), sizeof(float) * samples);
}

// Every output sample of the instance, slot by slot.
std::vector<uint32_t> output_bits(Instance& instance, int32_t samples) {
    std::vector<uint32_t> bits;
    for (int32_t slot = 0; slot < instance.pin_count(); ++slot) {
        if (!is_output(instance, slot)) continue;
        const size_t at = bits.size();
        bits.resize(at + static_cast<size_t>(samples));
        std::memcpy(bits.data() + at, instance.buffer(slot), sizeof(float) * samples);
    }
    return bits;
}

std::string printable_problem(const char* text, const char* what) {
    if (text == nullptr) return std::string(what) + " is missing (a null text)";
    const size_t length = strnlen(text, 1025);
    if (length == 0) return std::string(what) + " is empty";
    if (length > 1024) return std::string(what) + " is longer than 1024 characters (or not terminated)";
    for (size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(text[i]) < 0x20 || text[i] == 0x7F)
            return std::string(what) + " holds a control character at position " + std::to_string(i);
    return "";
}

// ---------------------------------------------------------------- file and description

void check_exports(CheckContext& c) {
    if (c.entries->get_module_properties == nullptr || c.entries->make_module == nullptr)
        fail("an export is missing");
}

void check_module_description(CheckContext& c) {
    SEModuleProperties p;
    std::memset(&p, 0, sizeof p);
    if (c.entries->get_module_properties(0, &p) != 1) fail("getModuleProperties(0, ...) answered other than 1");
    for (const auto& [text, what] : {std::pair{p.name, "the name"}, {p.id, "the id"}, {p.about, "the about text"}}) {
        const std::string problem = printable_problem(text, what);
        if (!problem.empty()) fail(problem);
    }
    c.info.push_back(std::string("name \"") + p.name + "\", id \"" + p.id + "\"");
}

void check_framework_conventions(CheckContext& c) {
    SEModuleProperties p;
    std::memset(&p, 0, sizeof p);
    c.entries->get_module_properties(0, &p);
    if (p.sdk_version != SE_SDK_VERSION)
        fail("getModuleProperties wrote framework version " + std::to_string(p.sdk_version) + ", not 2210");
    for (int32_t index : {1, 2, -1}) {
        SEModuleProperties other;
        std::memset(&other, 0, sizeof other);
        if (c.entries->get_module_properties(index, &other) != 0)
            fail("getModuleProperties answered for index " + std::to_string(index) + "; a library holds one module");
    }
}

void check_pin_descriptions(CheckContext& c) {
    auto instance = make(c, c.options());
    const std::vector<PinDescription> pins = instance->descriptions();
    if (pins.empty()) fail("the module describes no pin (MOD_GET_PIN_PROPERTIES refused index 0)");
    if (pins.size() >= 4096) fail("the module describes 4096 pins or more: its descriptions seem to have no end");
    for (int32_t index : {-1, std::numeric_limits<int32_t>::min(), static_cast<int32_t>(pins.size()) + 1,
                          static_cast<int32_t>(pins.size()) + 7}) {
        SEPinProperties record;
        std::memset(&record, 0, sizeof record);
        if (instance->dispatch(MOD_GET_PIN_PROPERTIES, index, 0, &record) != 0)
            fail("pin description " + std::to_string(index) + " answered after the last one (" +
                 std::to_string(pins.size() - 1) + "): descriptions must run from 0 without gaps");
    }
    // Every fault of every description, each naming its pin.
    std::vector<std::string> faults;
    for (const PinDescription& pin : pins) {
        const std::string which = "pin " + std::to_string(pin.description_index) + " (\"" + pin.name + "\")";
        if (pin.name.empty()) faults.push_back("pin " + std::to_string(pin.description_index) + " has no name");
        if (sePinType(pin.datatype) == nullptr)
            faults.push_back(which + " has an unknown data type " + std::to_string(pin.datatype));
        if (pin.direction != DIR_IN && pin.direction != DIR_OUT)
            faults.push_back(which + " has an unknown direction " + std::to_string(pin.direction));
        for (const std::string& fault : pin.textFaults()) faults.push_back(which + ": its " + fault);
        // Only the last description repeats (the slot layout): a repeat
        // flag anywhere else, or on a last description of the GUI side
        // alone, binds no slot.
        const bool last = static_cast<size_t>(pin.description_index) + 1 == pins.size();
        if ((pin.flags & PIN_FLAG_AUTO_DUPLICATE) != 0 && (!last || !pin.audio_side()))
            faults.push_back(which + " asks to repeat over the slots past the descriptions, but " +
                             (last ? "it belongs to the GUI side alone" : "only the last description can") +
                             ": no slot repeats it");
    }
    if (!faults.empty()) {
        std::string all = faults.front();
        for (size_t k = 1; k < faults.size(); ++k) all += "; " + faults[k];
        fail(all);
    }
    c.info.push_back(std::to_string(pins.size()) + " pin descriptions");
}

// ---------------------------------------------------------------- lifecycle

void one_cycle(CheckContext& c) {
    auto instance = opened(c, 256);
    fill_audio(*instance, c.random, 64);
    instance->process(0, 64);
}

void check_lifecycle_repeat(CheckContext& c) {
    constexpr int kCycles = 1000, kWarm = 100;
    int64_t before = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        if (cycle == kWarm) before = heap_bytes_in_use();
        one_cycle(c);
    }
    const int64_t after = heap_bytes_in_use();
    if (before < 0 || after < 0) throw CheckSkipped("the heap's use cannot be measured on this system");
    const double per_cycle = static_cast<double>(after - before) / (kCycles - kWarm);
    char text[96];
    std::snprintf(text, sizeof text, "%d create/open/close cycles; heap growth %.1f bytes per cycle", kCycles, per_cycle);
    c.info.push_back(text);
    if (per_cycle >= 4.0)
        fail(std::string("memory leaks: ") + text + " (an instance must free everything it allocates on MOD_CLOSE)");
}

void check_lifecycle_interleaved(CheckContext& c) {
    auto a = make(c, c.options(256)), b = make(c, c.options(256)), d = make(c, c.options(256));
    d->open();
    a->open();
    b.reset();  // closed without ever being opened
    auto e = make(c, c.options(256));
    a->process(0, 64);
    d->process(0, 64);
    a.reset();
    e->open();
    e->process(0, 64);
    d.reset();
    e.reset();
}

void check_close_without_open(CheckContext& c) {
    for (int i = 0; i < 16; ++i) make(c, c.options(64));
}

void check_second_open(CheckContext& c) {
    auto instance = opened(c, 256);
    const int32_t described = instance->pin_count();
    for (int32_t count : {described, described + 2, described}) {
        instance->open(count);
        fill_audio(*instance, c.random, 256);
        instance->process(0, 256);
    }
}

// ---------------------------------------------------------------- pin counts and slots

void check_pin_counts(CheckContext& c) {
    auto probe = make(c, c.options(64));
    const int32_t described = Ports::default_pin_count(probe->descriptions());
    std::vector<int32_t> counts{0, 1, described - 1, described, described + 4};
    counts.erase(std::remove_if(counts.begin(), counts.end(), [](int32_t n) { return n < 0; }), counts.end());
    for (int32_t count : counts) {
        c.trace.add("open with " + std::to_string(count) + " slots");
        auto instance = make(c, c.options(256));
        instance->open(count);
        fill_audio(*instance, c.random, 256);
        instance->process(0, 256);
        for (int32_t slot = 0; slot < count; ++slot) instance->post_pin_state(slot, STATE_STREAMING, 0);
        instance->run(256);
    }
}

void check_event_slots(CheckContext& c) {
    auto instance = opened(c, 256);
    const int32_t count = instance->pin_count();
    for (int32_t slot = -3; slot <= count + 3; ++slot)
        for (state_type state : {STATE_STREAMING, STATE_STATIC, STATE_STEADY}) {
            instance->set_sample_clock(instance->sample_clock());
            instance->deliver(SeEvent(instance->sample_clock(), EVT_PIN_STATUS, state, 0,
                                      reinterpret_cast<void*>(static_cast<intptr_t>(slot))));
        }
    for (int32_t slot : {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()})
        instance->deliver(SeEvent(instance->sample_clock(), EVT_PIN_STATUS, STATE_STREAMING, 0,
                                  reinterpret_cast<void*>(static_cast<intptr_t>(slot))));
    fill_audio(*instance, c.random, 256);
    instance->run(256);
}

// ---------------------------------------------------------------- blocks against protected pages

void check_block_bounds(CheckContext& c) {
    constexpr uint32_t kSentinel = 0x7FA5A5A5u;  // a NaN nobody computes
    for (int round = 0; round < 48; ++round) {
        const int32_t count = 1 + static_cast<int32_t>(c.random() % 4096);
        const int32_t offset = static_cast<int32_t>(c.random() % 64);
        const bool at_end = round % 2 == 0;
        InstanceOptions options = c.options(offset + count);
        options.allocate = [at_end](size_t samples) { return guarded_samples(samples, at_end); };
        auto instance = make(c, options);
        instance->open();
        const int32_t length = offset + count;
        fill_audio(*instance, c.random, length);
        std::vector<std::vector<uint32_t>> before;
        for (int32_t slot = 0; slot < instance->pin_count(); ++slot) {
            if (is_output(*instance, slot))
                for (int32_t i = 0; i < length; ++i) std::memcpy(instance->buffer(slot) + i, &kSentinel, 4);
            before.emplace_back(length);
            std::memcpy(before.back().data(), instance->buffer(slot), sizeof(float) * length);
        }
        c.trace.add("process offset " + std::to_string(offset) + " count " + std::to_string(count) +
                    (at_end ? ", buffers end at a protected page" : ", buffers start at a protected page"));
        instance->process(offset, count);
        for (int32_t slot = 0; slot < instance->pin_count(); ++slot) {
            for (int32_t i = 0; i < length; ++i) {
                uint32_t now;
                std::memcpy(&now, instance->buffer(slot) + i, 4);
                const bool inside = i >= offset && i < offset + count;
                if (now == before[slot][i] || (inside && is_output(*instance, slot))) continue;
                fail(std::string(is_output(*instance, slot) ? "wrote output" : "wrote input") + " slot " +
                     std::to_string(slot) + " at sample " + std::to_string(i) + ", outside the block [" +
                     std::to_string(offset) + ", " + std::to_string(offset + count) + ")");
            }
        }
    }
}

// ---------------------------------------------------------------- consistency

void check_split_blocks(CheckContext& c) {
    constexpr int32_t kSamples = 4096;
    auto whole = opened(c, kSamples), split = opened(c, kSamples);
    fill_audio(*whole, c.random, kSamples);
    copy_inputs(*whole, *split, kSamples);
    whole->process(0, kSamples);
    for (int32_t at = 0; at < kSamples;) {
        const int32_t count = std::min<int32_t>(kSamples - at, 1 + static_cast<int32_t>(c.random() % 300));
        split->process(at, count);
        at += count;
    }
    if (output_bits(*whole, kSamples) != output_bits(*split, kSamples))
        fail("the output of one block of 4096 samples differs from the same samples split into random blocks");
}

std::vector<uint32_t> render_alone(CheckContext& c, unsigned seed, int32_t samples) {
    auto instance = opened(c, samples);
    std::mt19937 random(seed);
    fill_audio(*instance, random, samples);
    for (int32_t at = 0; at < samples; at += 64) instance->process(at, 64);
    return output_bits(*instance, samples);
}

void check_instances_independent(CheckContext& c) {
    constexpr int32_t kSamples = 2048;
    const std::vector<uint32_t> a_alone = render_alone(c, 1, kSamples), b_alone = render_alone(c, 2, kSamples);
    auto a = opened(c, kSamples), b = opened(c, kSamples);
    std::mt19937 ra(1), rb(2);
    fill_audio(*a, ra, kSamples);
    fill_audio(*b, rb, kSamples);
    for (int32_t at = 0; at < kSamples; at += 64) {
        a->process(at, 64);
        b->process(at, 64);
    }
    if (output_bits(*a, kSamples) != a_alone || output_bits(*b, kSamples) != b_alone)
        fail("two instances processing in turns give other output than each alone: instances share state "
             "(a static or global variable?)");
}

void check_threads(CheckContext& c) {
    constexpr int32_t kSamples = 2048;
    const std::vector<uint32_t> expected = render_alone(c, 7, kSamples);
    std::vector<int> differing(4, 0);
    std::vector<std::thread> threads;
    const ModuleEntries entries = *c.entries;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                InstanceOptions options;
                options.buffer_samples = kSamples;
                Instance instance(entries, options);
                instance.open();
                std::mt19937 random(7);
                fill_audio(instance, random, kSamples);
                for (int32_t at = 0; at < kSamples; at += 64) instance.process(at, 64);
                if (output_bits(instance, kSamples) != expected) ++differing[t];
            }
        });
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t)
        if (differing[t] != 0) fail("instances on four threads at once gave other output than one alone");
}

void check_in_place(CheckContext& c) {
    constexpr int32_t kSamples = 1024;
    auto reference = opened(c, kSamples);
    fill_audio(*reference, c.random, kSamples);
    reference->process(0, kSamples);
    for (int32_t out = 0; out < reference->pin_count(); ++out) {
        if (!is_output(*reference, out) || reference->ports().slot(out).description.variable_address == nullptr) continue;
        for (int32_t in = 0; in < reference->pin_count(); ++in) {
            if (!is_input(*reference, in)) continue;
            auto shared = opened(c, kSamples);
            copy_inputs(*reference, *shared, kSamples);
            *static_cast<float**>(shared->ports().slot(out).description.variable_address) = shared->buffer(in);
            shared->process(0, kSamples);
            if (std::memcmp(shared->buffer(in), reference->buffer(out), sizeof(float) * kSamples) != 0)
                fail("with output slot " + std::to_string(out) + " given the buffer of input slot " +
                     std::to_string(in) + ", the output differs from separate buffers");
        }
    }
}

// ---------------------------------------------------------------- values

void fill_every_class(Instance& instance, std::mt19937& random, int32_t samples) {
    Xorshift32 bits(static_cast<uint32_t>(random()));
    for (int32_t slot = 0; slot < instance.pin_count(); ++slot)
        if (is_input(instance, slot))
            for (int32_t i = 0; i < samples; ++i) instance.buffer(slot)[i] = float_of_every_class(bits);
}

void check_float_classes(CheckContext& c) {
    auto instance = opened(c, 1024);
    for (int round = 0; round < 8; ++round) {
        fill_every_class(*instance, c.random, 1024);
        for (int32_t slot = 0; slot < instance->pin_count(); ++slot)
            if (is_input(*instance, slot)) instance->post_pin_state(slot, static_cast<state_type>(round % 3), instance->sample_clock());
        instance->run(1024);
        instance->process(0, 1024);
    }
}

void check_fp_environment(CheckContext& c) {
    const FpEnvironment before = read_fp_environment();
    auto expect_same = [&](const char* when) {
        const FpEnvironment now = read_fp_environment();
        if (!(now == before))
            fail(std::string("the floating-point environment changed ") + when + ": " + describe(before) + " became " +
                 describe(now) + " (a module must leave rounding, flush-to-zero and traps as it found them)");
    };
    auto instance = make(c, c.options(1024));
    expect_same("while the instance was created");
    instance->open();
    expect_same("during MOD_OPEN");
    fill_every_class(*instance, c.random, 1024);
    instance->process(0, 1024);
    expect_same("while processing");
    for (int32_t slot = 0; slot < instance->pin_count(); ++slot) instance->post_pin_state(slot, STATE_STEADY, 0);
    instance->run(2048);
    expect_same("while handling events");
    instance.reset();
    expect_same("during MOD_CLOSE");
}

// ---------------------------------------------------------------- routines, events, states

void check_process_entry(CheckContext& c) {
    // Every HOST_PROCESS_CHANGED must come with a new process_ptr.
    struct EntryWatch : InstanceObserver {
        TraceRing* trace = nullptr;
        Instance* current = nullptr;
        uintptr_t last = 0;
        std::string problem;
        void on_request(const Request& r) override {
            trace->on_request(r);
            if (r.opcode != HOST_PROCESS_CHANGED || current == nullptr || current->record() == nullptr) return;
            const uintptr_t entry = reinterpret_cast<uintptr_t>(current->record()->process_ptr);
            if (entry == last && problem.empty()) problem = "HOST_PROCESS_CHANGED was sent while process_ptr stayed the same";
            last = entry;
        }
        void on_event(const SeEvent& e) override { trace->on_event(e); }
    } watch;
    watch.trace = &c.trace;
    InstanceOptions options = c.options(1024);
    options.observer = &watch;
    auto instance = make(c, options);
    watch.current = instance.get();
    watch.last = reinterpret_cast<uintptr_t>(instance->record()->process_ptr);
    instance->open();
    const uintptr_t entry = reinterpret_cast<uintptr_t>(instance->record()->process_ptr);
    if (entry == 0) fail("after MOD_OPEN the record's process_ptr is 0");
    if ((entry & 1) != 0) fail("after MOD_OPEN the record's process_ptr is odd: a virtual routine's slot, not an address");
    fill_audio(*instance, c.random, 1024);
    for (state_type state : {STATE_STREAMING, STATE_STEADY, STATE_STREAMING, STATE_STATIC, STATE_STEADY}) {
        for (int32_t slot = 0; slot < instance->pin_count(); ++slot) instance->post_pin_state(slot, state, instance->sample_clock());
        instance->run(1024);
    }
    if (!watch.problem.empty()) fail(watch.problem);
}

void check_events_in_block(CheckContext& c) {
    // Counts the delayed calls the module asks for, and keeps the trace.
    struct DelayedCalls : InstanceObserver {
        TraceRing* trace = nullptr;
        int asked = 0;
        void on_request(const Request& r) override {
            trace->on_request(r);
            if (r.opcode == HOST_ADD_EVENT && r.has_event && r.event.event_type == EVT_DELAYED_CALL) ++asked;
        }
        void on_event(const SeEvent& e) override { trace->on_event(e); }
    } calls;
    calls.trace = &c.trace;
    InstanceOptions options = c.options(1024);
    options.observer = &calls;
    auto instance = make(c, options);
    instance->open();
    instance->set_block_size(256);
    for (int round = 0; round < 16; ++round) {
        fill_audio(*instance, c.random, 1024);
        for (int k = 0; k < 6; ++k) {
            const int32_t slot = static_cast<int32_t>(c.random() % static_cast<uint32_t>(std::max(instance->pin_count(), 1)));
            instance->post_pin_state(slot, static_cast<state_type>(c.random() % 3),
                                     instance->sample_clock() + c.random() % 1024);
            instance->post_event(SeEvent(instance->sample_clock() + c.random() % 1024, EVT_MIDI,
                                         static_cast<int32_t>(0x90 + c.random() % 16), 0x40, nullptr));
        }
        instance->run(1024);
    }
    instance->run(4096);  // delayed calls due by now come back
    c.info.push_back(std::to_string(calls.asked) + " delayed calls asked for and delivered at their time stamps");
}

// Every audio input held at a value of its own for the whole buffer: what
// a host means when it reports an input steady.
void hold_inputs(Instance& instance, std::mt19937& random, int32_t samples) {
    std::uniform_real_distribution<float> audio(-1.0f, 1.0f);
    for (int32_t slot = 0; slot < instance.pin_count(); ++slot)
        if (is_input(instance, slot)) std::fill(instance.buffer(slot), instance.buffer(slot) + samples, audio(random));
}

void check_sleep(CheckContext& c) {
    auto instance = opened(c, 1024);
    instance->set_block_size(1024);
    hold_inputs(*instance, c.random, 1024);
    for (int32_t slot = 0; slot < instance->pin_count(); ++slot)
        if (is_input(*instance, slot)) instance->post_pin_state(slot, STATE_STEADY, 0);
    // Whether any audio output moves while every input holds still (a
    // module that acts by itself, like a gate or an oscillator).
    std::vector<std::pair<int32_t, uint32_t>> first;  // output slot, its first sample's bits
    bool moves = false;
    int64_t samples = 0;
    while (!instance->sleeping() && samples < 16 * 1024) {
        instance->run(1024);
        for (const Port* port : instance->ports().of(PortKind::audio_output)) {
            const float* out = instance->buffer(port->slot);
            if (samples == 0) first.emplace_back(port->slot, bits_of(out[0]));
            for (const auto& [slot, bits] : first)
                if (slot == port->slot)
                    for (int32_t i = 0; i < 1024 && !moves; ++i) moves = bits_of(out[i]) != bits;
        }
        samples += 1024;
    }
    // Every output's state by name, the value outputs' too.
    std::string states;
    for (int32_t slot = 0; slot < instance->pin_count(); ++slot) {
        const Port& port = instance->ports().slot(slot);
        if (port.kind == PortKind::audio_output || port.kind == PortKind::value_output)
            states += (states.empty() ? " " : ", ") + port.name() + " " + state_name(instance->pin_status(slot));
    }
    c.info.push_back("with every input steady:" + states +
                     (instance->sleeping() ? "; asks to sleep within " + std::to_string(samples) + " samples"
                      : moves              ? "; does not ask to sleep: its output moves by itself"
                                           : "; does not ask to sleep"));
    if (!instance->sleeping() && !moves)
        c.warnings.push_back("with every input steady the module never asks to sleep within " + std::to_string(samples) +
                             " samples: the host keeps calling it for output that does not change");
}

// The values a host may write into a value pin: its default, the ends of
// the range its description gives ("range LOW,HIGH") and past them, zero,
// the type's extremes, and not a number.
std::vector<double> values_to_send(const PinDescription& pin) {
    std::vector<double> values{0.0, -1.0, 1.0, 1e9, -1e9, std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity()};
    if (pin.hasDefault()) values.insert(values.begin(), pin.default_number.value);
    if (pin.range.given && pin.range.ok) {
        const double low = pin.range.low, high = pin.range.high;
        const double step = std::max(1.0, std::fabs(high - low));
        for (double v : {low, high, (low + high) / 2, low - step, high + step}) values.push_back(v);
    }
    return values;
}

void check_value_pins(CheckContext& c) {
    auto instance = opened(c, 1024);
    std::vector<const Port*> pins;
    for (const Port* port : instance->ports().of(PortKind::value_input))
        if (port->description.variable_address != nullptr) pins.push_back(port);
    if (pins.empty()) {
        c.info.push_back("no value inputs: nothing to set");
        return;
    }
    instance->set_block_size(256);
    int sent = 0;
    for (const Port* port : pins) {
        for (double value : values_to_send(port->description)) {
            char line[128];
            std::snprintf(line, sizeof line, "slot %d (\"%s\") set to %g", port->slot, port->name().c_str(), value);
            c.trace.add(line);
            instance->set_value(port->slot, value);
            fill_audio(*instance, c.random, 1024);
            instance->run(512);
            hold_inputs(*instance, c.random, 1024);
            instance->run(512);
            ++sent;
        }
    }
    c.info.push_back(std::to_string(pins.size()) + " value input(s); " + std::to_string(sent) +
                     " values sent across and past their ranges, each followed by blocks");
}

void check_speed(CheckContext& c) {
    auto instance = opened(c, 1024);
    fill_audio(*instance, c.random, 1024);
    std::vector<double> runs;
    for (int repetition = 0; repetition < 7; ++repetition) {
        const auto start = std::chrono::steady_clock::now();
        for (int call = 0; call < 200; ++call) instance->process(0, 1024);
        runs.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                       (200.0 * 1024));
    }
    std::sort(runs.begin(), runs.end());
    char text[128];
    std::snprintf(text, sizeof text, "%.3f ns per sample at 1024-sample blocks; %.4f %% of real time at 44.1 kHz",
                  runs[3], runs[3] * 44100.0 / 1e9 * 100.0);
    c.info.push_back(text);
    const std::string note = emulated_timing_note();
    if (!note.empty()) c.info.push_back(note);
}

}  // namespace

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
        {"sleep", "with every input held steady: output state and sleep request (warns when it never sleeps)",
         Rule::report, check_sleep},
        {"speed", "time per sample at 1024-sample blocks", Rule::report, check_speed},
    };
    return checks;
}

}  // namespace sehost::validate
