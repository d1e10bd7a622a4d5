/*
 * Runs one module instance as a host would: an engine makes the instance and carries its events,
 * while this code decides the slots, their buffers and their starting values. open() comes after
 * construction and builds the port layout that the value calls check slots against; run() then
 * cuts a stretch of samples into blocks, and close() ends the instance. Requests from the module
 * come back through one static callback into the engine. An optional observer is told of requests,
 * events and sleep changes.
 */
#include "host_instance.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <cstdint>
#include <cstring>

#include "se_samples.h"

namespace host {
Instance::Instance(const ModuleEntries& entries, InstanceOptions options)
    : Instance(
          [&entries](HostCallback callback, void* host_ptr) {
              return static_cast<SEMod_struct_base2*>(
                  entries.make_module(0, SE_AUDIO_MODULE_TYPE, callback, host_ptr));
          },
          options) {}

Instance::Instance(const MakeInstance& make, InstanceOptions options) : options_(options) {
    // A buffer holds at least one sample, whatever the options ask for.
    if (options_.buffer_samples < 1) options_.buffer_samples = 1;
    // Kept at 1 or more because run() subtracts it on each turn; with 0 its loop would never end.
    run_block_ = std::max(1, std::min(block_size_, options_.buffer_samples));
    engine_.outputsAre(SEOutputBuffers::kOurs);
    // Options, block length and listener are in place before create(), since a module may call its
    // host while it is being made.
    engine_.listen(this);
    if (!engine_.create(make, &Instance::host_callback, this)) throw HostError("the plug-in made no instance (makeModule(0, 1) answered null)");
}

Instance::~Instance() {
    // close() throws on a closed instance, and an exception leaving a destructor ends the program,
    // so closed() is asked first.
    if (!closed()) close();
}

intptr_t Instance::dispatch(int32_t opcode, int32_t index, int32_t value, void* ptr, float opt) {
    if (closed()) throw HostError("the instance is closed");
    return engine_.dispatch(opcode, index, value, ptr, opt);
}

std::vector<PinDescription> Instance::descriptions() {
    if (closed()) throw HostError("the instance is closed");
    return engine_.descriptions();
}

PinSlot& Instance::slot(int32_t index) {
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (index < 0 || static_cast<size_t>(index) >= engine_.slots()) throw std::out_of_range("no slot " + std::to_string(index));
    return engine_.slot(static_cast<size_t>(index));
}
const PinSlot& Instance::slot(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= engine_.slots()) throw std::out_of_range("no slot " + std::to_string(index));
    return engine_.slot(static_cast<size_t>(index));
}

// The order matters: layout, buffers, plan, binding and default values all precede MOD_OPEN, so
// the module finds its pins ready when it opens.
void Instance::open() {
    const std::vector<PinDescription> all = descriptions();
    const int32_t pin_count = options_.pin_count.value_or(Ports::default_pin_count(all));
    ports_ = Ports::lay_out(all, pin_count);
    engine_.setBlockStart(engine_.clock());
    // storage_ owns the buffers while the plan carries bare addresses, so these entries must live
    // as long as the engine uses the slots.
    storage_.assign(static_cast<size_t>(ports_.slots()), nullptr);
    // A caller's buffer takes precedence over an allocated one. Null entries and indexes outside
    // the layout are passed over: with 3 slots, an entry for slot 5 has no effect.
    for (const auto& [index, samples] : options_.slot_buffers)
        if (index >= 0 && index < ports_.slots() && samples != nullptr) storage_[static_cast<size_t>(index)] = samples;
    std::vector<SEEngineSlot> plan(storage_.size());
    for (const Port& port : ports_.all()) {
        const auto i = static_cast<size_t>(port.slot);
        if (storage_[i] == nullptr) storage_[i] = allocate(static_cast<size_t>(options_.buffer_samples));
        plan[i].buffer = storage_[i].get();
        plan[i].connected = 0;
        plan[i].role = port.kind;
        // An unbound slot still gets a buffer, but -1 in place of a data type.
        plan[i].datatype = port.kind == SESlotRole::unbound ? -1 : port.description.datatype;
        plan[i].variable = port.description.variable_address;
    }
    for (const int32_t connected : options_.connected_slots)
        if (connected >= 0 && connected < ports_.slots()) plan[static_cast<size_t>(connected)].connected = 1;
    engine_.layOut(std::move(plan));
    engine_.setPinCount(pin_count);
    // A described audio pin that gets no slot loses any buffer of an earlier open.
    for (const PinDescription& pin : all)
        if (pin.audio_side() && pin.variable_address != nullptr && pin.datatype == PLUG_AUDIO &&
            !ports_.slot_of_description(pin.description_index))
            *static_cast<float**>(pin.variable_address) = nullptr;
    engine_.bindAudio();
    for (const Port* port : ports_.of(SESlotRole::control_input)) {
        double value = 0.0;
        // A pin whose description yields no default keeps what its variable already holds.
        if (port->description.defaultToWrite(value)) engine_.writeValue(port->slot, value);
    }
    dispatch(MOD_OPEN);
}

void Instance::set_value(int32_t slot, double value) {
    // The range test stands first because the later tests look the slot up.
    if (slot < 0 || slot >= ports_.slots() || ports_.slot(slot).kind != SESlotRole::control_input ||
        ports_.slot(slot).description.variable_address == nullptr)
        throw HostError("slot " + std::to_string(slot) + " is no value input with a variable");
    // The variable changes at once, before the state event that tells the module about it is
    // queued at the current clock.
    engine_.writeValue(slot, value);
    post_pin_state(slot, STATE_STATIC, engine_.clock());
}

void Instance::post_value(int32_t slot, double value, uint32_t clock) {
    if (slot < 0 || slot >= ports_.slots() || ports_.slot(slot).kind != SESlotRole::control_input ||
        ports_.slot(slot).description.variable_address == nullptr)
        throw HostError("slot " + std::to_string(slot) + " is no value input with a variable");
    // Unlike set_value(), this hands value and clock to the engine's schedule, and a full schedule
    // is reported to the caller.
    if (!engine_.postValue(slot, value, clock)) throw HostError("the event schedule is full");
}

double Instance::value(int32_t slot) const {
    const bool valued = slot >= 0 && slot < ports_.slots() &&
                        (ports_.slot(slot).kind == SESlotRole::control_input || ports_.slot(slot).kind == SESlotRole::value_output);
    if (!valued || ports_.slot(slot).description.variable_address == nullptr)
        throw HostError("slot " + std::to_string(slot) + " is no value pin with a variable");
    const PinDescription& pin = ports_.slot(slot).description;
    return seReadPinValue(pin.datatype, pin.variable_address);
}

void Instance::close() { dispatch(MOD_CLOSE); }

void Instance::set_block_size(int32_t size) {
    block_size_ = size;
    // The module is told the size as given, while run() keeps within the buffers: with 64-sample
    // buffers, a size of 100 is announced as 100 but run in blocks of 64.
    run_block_ = std::max(1, std::min(block_size_, options_.buffer_samples));
    dispatch(MOD_SET_BLOCK_SIZE, 0, size);
}

void Instance::set_sample_clock(uint32_t clock) {
    engine_.setClock(clock);
    engine_.setBlockStart(clock);
}

void Instance::post_event(const SeEvent& event) { engine_.post(event); }

void Instance::post_pin_state(int32_t slot, state_type state, uint32_t clock) { engine_.postState(slot, state, clock); }

void Instance::deliver(const SeEvent& event) {
    if (closed()) throw HostError("the instance is closed");
    engine_.deliver(event);
}

void Instance::process(int32_t offset, int32_t count) {
    if (closed()) throw HostError("the instance is closed");
    // Calls the module's routine directly, with no block splitting. The caller must keep offset
    // plus count within the slot buffers. The entry is fetched on each call, so a replaced routine
    // is used from the next one.
    engine_.answers().process_entry(engine_.answers().object, offset, count);
}

void Instance::run(int32_t samples) {
    while (samples > 0 && !closed()) {
        // With run_block_ at 64, 150 samples run as 64, 64 and 22. Closing is checked before each
        // block, and a count of zero or less does nothing.
        const int32_t length = std::min(samples, run_block_);
        run_block(length);
        samples -= length;
    }
}

std::shared_ptr<float> Instance::allocate(size_t samples) const {
    if (options_.allocate) return options_.allocate(samples);
    return seSharedSamples(samples);
}

intptr_t SE_CDECL Instance::host_callback(SEMod_struct_base2* record, int32_t opcode, int32_t index, int32_t value,
                                          void* ptr, float opt) {
    // A static function has no instance of its own, so the record's host_ptr, given to create() as
    // this, leads back to it.
    return static_cast<Instance*>(record->host_ptr)->engine_.answer(record, opcode, index, value, ptr, opt);
}

void Instance::request(int32_t opcode, int32_t index, int32_t value, void* ptr, float opt) {
    if (options_.observer == nullptr) return;
    Request request;
    request.opcode = opcode;
    request.index = index;
    request.value = value;
    // Kept as a number for the observer to compare or log; what it pointed to may be gone after
    // the call.
    request.ptr = reinterpret_cast<intptr_t>(ptr);
    request.opt = opt;
    // A posted event exists only during this call: it is copied now.
    if (opcode == HOST_ADD_EVENT && ptr != nullptr) {
        request.has_event = true;
        request.event = *static_cast<const SeEvent*>(ptr);
    }
    options_.observer->on_request(request);
}

void Instance::outputState(int32_t slot, state_type state, uint32_t clock) {
    if (options_.observer != nullptr) options_.observer->on_output_state(slot, state, clock);
}
void Instance::delivered(const SeEvent& event) {
    if (options_.observer != nullptr) options_.observer->on_event(event);
}
void Instance::handled(uint32_t clock) {
    if (options_.observer != nullptr) options_.observer->on_handled(clock);
}
void Instance::slept(uint32_t clock) {
    if (options_.observer != nullptr) options_.observer->on_sleep(clock);
}
void Instance::woke(uint32_t clock) {
    if (options_.observer != nullptr) options_.observer->on_wake(clock);
}

}  // namespace host
