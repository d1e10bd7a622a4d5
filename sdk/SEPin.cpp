/*
 * Binds one pin slot to its storage and turns requests about the pin into CallHost calls that
 * carry its index. Init settles where variable_ptr points; getBuffer and getValue go through that
 * pointer at each call, so they see a buffer address replaced later. Before Init there is no
 * module, and methods that need one return early.
 */
#include "SEPin.h"

#include "SEModule_base.h"
#include "se_pin_types.h"

SEPin::SEPin()
    : variable_ptr(nullptr), module(nullptr), pin_index(-1), status(STATE_STEADY), datatype(UNBOUND_TYPE) {
    default_variable.buffer = nullptr;
}

SEPin::~SEPin() = default;

void SEPin::Init(SEModule_base* owner, int32_t index, EPlugDataType type, void* variable) {
    module = owner;
    pin_index = index;
    datatype = type;
    variable_ptr = variable;
    status = STATE_STEADY;
    default_variable.buffer = nullptr;
    if (variable != nullptr) return;

    const SEPinTypeInfo* storage = sePinType(type);
    if (storage == nullptr) return;  // no storage for this type
    // The cell is zero (a value pin's 0 of any width); an audio pin's holds its buffer.
    if (storage->buffer)
        default_variable.buffer = reinterpret_cast<float*>(module->CallHost(HOST_GET_PIN_BUFFER, pin_index));
    // Points into this object itself, so a bound SEPin copied elsewhere would still refer to the
    // old one's cell.
    variable_ptr = &default_variable;
}

float* SEPin::getBuffer() const {
    if (variable_ptr == nullptr || datatype != PLUG_AUDIO) return nullptr;
    return *static_cast<float* const*>(variable_ptr);
}

float SEPin::getValue() {
    const float* buffer = getBuffer();
    if (buffer == nullptr) return 0.0f;
    const uint32_t block_start = static_cast<uint32_t>(module->CallHost(HOST_GET_BLOCK_START_CLOCK, pin_index));
    const uint32_t now = module->SampleClock();
    // With a block starting at 0xFFFFFFF0 and now at 4, the difference is 20, the right index.
    return buffer[static_cast<uint32_t>(now - block_start)];  // clocks wrap around at 32 bits
}

bool SEPin::IsConnected() {
    return module != nullptr && module->CallHost(HOST_IS_PIN_CONNECTED, pin_index) != 0;
}

void SEPin::TransmitStatusChange(uint32_t sample_clock, state_type new_state) {
    if (module == nullptr) return;
    // The clock travels as a number in the pointer argument; it is not an address.
    module->CallHost(HOST_SET_PIN_STATUS, pin_index, new_state, reinterpret_cast<void*>(uintptr_t{sample_clock}));
}

void SEPin::TransmitMIDI(uint32_t sample_clock, uint32_t message) {
    if (module == nullptr) return;
    module->CallHost(HOST_SEND_MIDI, pin_index, static_cast<int32_t>(message),
                     reinterpret_cast<void*>(uintptr_t{sample_clock}));
}

void SEPin::OnStatusUpdate(state_type new_state) {
    if (module == nullptr) return;
    // Set before the callback, so getStatus called from OnPlugStateChange gives the new state.
    status = new_state;
    module->OnPlugStateChange(this);
    // A static state is news only while the module is being told of it.
    if (new_state == STATE_STATIC) status = STATE_STEADY;
}
