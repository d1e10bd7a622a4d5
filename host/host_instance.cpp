#include "host_instance.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace sehost {
Instance::Instance(const ModuleEntries& entries, InstanceOptions options)
    : Instance(
          [&entries](HostCallback callback, void* host_ptr) {
              return static_cast<SEMod_struct_base2*>(
                  entries.make_module(0, SE_AUDIO_MODULE_TYPE, callback, host_ptr));
          },
          options) {}

Instance::Instance(const MakeInstance& make, InstanceOptions options) : options_(options) {
    if (options_.buffer_samples < 1) options_.buffer_samples = 1;
    record_ = make(&Instance::host_callback, this);
    if (record_ == nullptr) throw HostError("the plug-in made no instance (makeModule(0, 1) answered null)");
    answers_.process_entry = record_->process_ptr;
}

Instance::~Instance() {
    if (!closed()) close();
}

intptr_t Instance::dispatch(int32_t opcode, int32_t index, int32_t value, void* ptr, float opt) {
    if (closed()) throw HostError("the instance is closed");
    SEMod_struct_base2* record = record_;
    if (opcode == MOD_CLOSE) record_ = nullptr;  // gone once the call returns
    return record->dispatcher(record, opcode, index, value, ptr, opt);
}

std::vector<PinDescription> Instance::descriptions() {
    return seReadDescriptions(
        [this](int32_t index, SEPinProperties& record) { return dispatch(MOD_GET_PIN_PROPERTIES, index, 0, &record); });
}

void Instance::open() {
    const std::vector<PinDescription> all = descriptions();
    answers_.pin_count = options_.pin_count.value_or(Ports::default_pin_count(all));
    ports_ = Ports::lay_out(all, answers_.pin_count);
    audio_outputs_.clear();
    for (const Port* port : ports_.of(PortKind::audio_output)) audio_outputs_.push_back(port->slot);
    audio_variables_.clear();
    for (const Port& port : ports_.all())
        if (port.description.variable_address != nullptr && port.description.datatype == PLUG_AUDIO)
            audio_variables_.emplace_back(static_cast<float**>(port.description.variable_address), port.slot);
    slots_.assign(static_cast<size_t>(ports_.slots()), PinSlot{});
    for (PinSlot& slot : slots_) {
        slot.buffer = allocate(static_cast<size_t>(options_.buffer_samples));
        slot.block_start = answers_.clock;
    }
    for (const int32_t connected : options_.connected_slots)
        if (PinSlot* slot = find_slot(connected)) slot->connected = 1;
    for (const auto& [index, samples] : options_.slot_buffers)
        if (PinSlot* slot = find_slot(index); slot != nullptr && samples != nullptr) slot->buffer = samples;
    // A described audio pin that gets no slot loses any buffer of an earlier open.
    for (const PinDescription& pin : all)
        if (pin.audio_side() && pin.variable_address != nullptr && pin.datatype == PLUG_AUDIO &&
            !ports_.slot_of_description(pin.description_index))
            *static_cast<float**>(pin.variable_address) = nullptr;
    bind_variables();
    for (const Port* port : ports_.of(PortKind::value_input)) {
        double value = 0.0;
        if (port->description.defaultToWrite(value)) write_value(port->description, value);
    }
    dispatch(MOD_OPEN);
}

void Instance::write_value(const PinDescription& pin, double value) {
    seWritePinValue(pin.datatype, pin.variable_address, value);
}

void Instance::set_value(int32_t slot, double value) {
    if (slot < 0 || slot >= ports_.slots() || ports_.slot(slot).kind != PortKind::value_input ||
        ports_.slot(slot).description.variable_address == nullptr)
        throw HostError("slot " + std::to_string(slot) + " is no value input with a variable");
    write_value(ports_.slot(slot).description, value);
    post_pin_state(slot, STATE_STATIC, answers_.clock);
}

double Instance::value(int32_t slot) const {
    const bool valued = slot >= 0 && slot < ports_.slots() &&
                        (ports_.slot(slot).kind == PortKind::value_input || ports_.slot(slot).kind == PortKind::value_output);
    if (!valued || ports_.slot(slot).description.variable_address == nullptr)
        throw HostError("slot " + std::to_string(slot) + " is no value pin with a variable");
    const PinDescription& pin = ports_.slot(slot).description;
    return seReadPinValue(pin.datatype, pin.variable_address);
}

void Instance::close() { dispatch(MOD_CLOSE); }

void Instance::set_block_size(int32_t size) {
    block_size_ = size;
    dispatch(MOD_SET_BLOCK_SIZE, 0, size);
}

void Instance::set_sample_clock(uint32_t clock) {
    answers_.clock = clock;
    for (PinSlot& slot : slots_) slot.block_start = clock;
}

// The host writes each audio pin's buffer address into the module variable its description names.
void Instance::bind_variables() {
    for (const auto& [variable, slot] : audio_variables_) *variable = buffer(slot);
}

void Instance::post_event(const SeEvent& event) { queue_.post(event); }

void Instance::post_pin_state(int32_t slot, state_type state, uint32_t clock) {
    post_event(SeEvent(clock, EVT_PIN_STATUS, state, 0, reinterpret_cast<void*>(intptr_t{slot})));
}

void Instance::deliver(const SeEvent& event) {
    if (closed()) throw HostError("the instance is closed");
    if (seWakeOnEvent(answers_, event) && options_.observer != nullptr) options_.observer->on_wake(answers_.clock);
    if (options_.observer != nullptr) options_.observer->on_event(event);
    SeEvent copy = event;
    record_->event_handler_ptr(record_->object, &copy);
}

void Instance::process(int32_t offset, int32_t count) {
    if (closed()) throw HostError("the instance is closed");
    answers_.process_entry(record_->object, offset, count);
}

void Instance::deliver_due_events() {
    queue_.deliverDue(answers_.clock, [this](const SeEvent& event) {
        if (closed()) return false;
        deliver(event);
        return true;
    });
}

// One stretch between two stops: the module's process call, or while it
// sleeps its audio outputs holding their last sample.
void Instance::run_segment(int32_t position, int32_t count) {
    if (answers_.sleeping) samples_asleep_ += count;
    else {
        ++process_calls_;
        samples_processed_ += count;
    }
    const bool fell_asleep =
        seRunStretch(answers_, record_->object, position, count, SEOutputBuffers::kOurs, [this](auto&& visit) {
            for (const int32_t output : audio_outputs_) visit(slot(output).held, buffer(output));
        });
    if (fell_asleep && options_.observer != nullptr)
        options_.observer->on_sleep(answers_.clock + static_cast<uint32_t>(count));
}

void Instance::run(int32_t samples) {
    const int32_t block = std::max(1, std::min(block_size_, options_.buffer_samples));
    while (samples > 0 && !closed()) {
        const int32_t length = std::min(samples, block);
        const uint32_t block_start = answers_.clock;
        // Asleep with nothing due in the block: its outputs hold, and
        // nothing else is touched (the next block it works in binds again).
        if (answers_.sleeping && !queue_.anyBefore(block_start + static_cast<uint32_t>(length))) {
            run_segment(0, length);
            answers_.clock += static_cast<uint32_t>(length);
            samples -= length;
            continue;
        }
        set_sample_clock(block_start);
        bind_variables();
        int32_t position = 0;
        while (position < length && !closed()) {
            deliver_due_events();
            if (closed()) return;
            const uint32_t end = queue_.nextStop(answers_.clock, block_start + static_cast<uint32_t>(length));
            const int32_t segment = static_cast<int32_t>(end - answers_.clock);
            run_segment(position, segment);
            position += segment;
            answers_.clock += static_cast<uint32_t>(segment);
        }
        samples -= length;
    }
}

intptr_t SE_CDECL Instance::host_callback(SEMod_struct_base2* record, int32_t opcode, int32_t index, int32_t value,
                                          void* ptr, float opt) {
    return static_cast<Instance*>(record->host_ptr)->answer(record, opcode, index, value, ptr, opt);
}

std::shared_ptr<float> Instance::allocate(size_t samples) const {
    if (options_.allocate) return options_.allocate(samples);
    // Zeroed, on a cache line of its own: a vector load never straddles two
    // lines at the start of a block.
    constexpr std::align_val_t kLine{64};
    float* samples_at = static_cast<float*>(::operator new[](samples * sizeof(float), kLine));
    std::fill(samples_at, samples_at + samples, 0.0f);
    return std::shared_ptr<float>(samples_at, [](float* p) { ::operator delete[](p, kLine); });
}

PinSlot* Instance::find_slot(int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < slots_.size() ? &slots_[static_cast<size_t>(index)] : nullptr;
}

intptr_t Instance::answer(SEMod_struct_base2* record, int32_t opcode, int32_t index, int32_t value, void* ptr,
                          float opt) {
    Request request;
    request.opcode = opcode;
    request.index = index;
    request.value = value;
    request.ptr = reinterpret_cast<intptr_t>(ptr);
    request.opt = opt;
    // A posted event exists only during this call: it is copied now.
    if (opcode == HOST_ADD_EVENT && ptr != nullptr) {
        request.has_event = true;
        request.event = *static_cast<const SeEvent*>(ptr);
    }
    if (options_.observer != nullptr) options_.observer->on_request(request);

    const bool was_sleeping = answers_.sleeping;
    const intptr_t answer = seAnswerRequest(answers_, find_slot(index), record, opcode, value, ptr,
                                            [this](const SeEvent& event) { queue_.post(event); });
    if (was_sleeping && !answers_.sleeping && options_.observer != nullptr) options_.observer->on_wake(answers_.clock);
    return answer;
}

}  // namespace sehost
