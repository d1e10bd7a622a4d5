// Every number that the host and a plug-in agree on: opcodes in both
// directions, pin data types, directions and flags, pin states, event types,
// magic words and the framework version.
#pragma once

#include <cstdint>

// Framework version written into every module description.
constexpr int32_t SE_SDK_VERSION = 2210;

// Magic words at offset 0 of the two binding records ("LPES" and "MPES" in memory).
constexpr int32_t SE_MODULE_MAGIC = 0x5345504C;
constexpr int32_t SE_GUI_MAGIC = 0x5345504D;

// The only instance type the factory builds: the audio-side module.
constexpr int32_t SE_AUDIO_MODULE_TYPE = 1;

// Host -> module opcodes: the host calls record->dispatcher(record, opcode,
// index, value, ptr, opt), which SEModule_base::dispatcher answers. An
// argument a row does not name is ignored; any other opcode, negative ones
// included, does nothing and answers 0.
enum ModuleOpcode : int32_t {
    // open(): the framework asks HOST_GET_TOTAL_PIN_COUNT and builds the pin
    // array from the descriptions; the module then installs its process
    // routine (HOST_PROCESS_CHANGED). The host has written every described
    // variable (buffer addresses) before. Answers 0.
    MOD_OPEN = 0,
    // close(), then the instance deletes itself. Answers 1; afterwards
    // nothing of the instance, its record included, may be used.
    MOD_CLOSE = 1,
    // opt: the sample rate in Hz (e.g. 48000.0f). Answers 0.
    MOD_SET_SAMPLE_RATE = 2,
    // value: the block size in samples, the most the host passes to one
    // process call. Answers 0.
    MOD_SET_BLOCK_SIZE = 3,
    // index: description index (0, 1, ...); ptr: the host's SEPinProperties,
    // handed on as the host filled it (not cleared). Answers 1 when the
    // module described pin `index`, else 0 with the record untouched; 0 for a
    // null ptr.
    MOD_GET_PIN_PROPERTIES = 6,
    // Resume(); then, when index > 0, VoiceReset(index). Answers 0.
    MOD_RESUME = 8,
    // OnGuiNotify(value, index, ptr): note value comes first. Answers 0.
    MOD_GUI_NOTIFY = 12,
    // Answers the address of the library's one ProcessRoutineInfo, rewritten
    // for the asking instance on every call.
    MOD_GET_PROCESS_INFO = 13,
};

// Module -> host requests, sent through SEModule_base::CallHost as
// callback(record, opcode, index, value, ptr, 0.0f): `record` is the
// sending instance's own, an argument a row does not name is 0 or null.
// Each is sent from inside a host call to that instance (nested call).
// Without a callback every request answers 0.
enum HostOpcode : int32_t {
    // index: slot; value: the new state_type; ptr: the sample clock at which
    // it takes effect, as an integer. The answer is ignored.
    HOST_SET_PIN_STATUS = 0,
    // index: slot. Answer: nonzero when the pin is connected.
    HOST_IS_PIN_CONNECTED = 1,
    // Answer: the host's current sample clock (unsigned 32 bits, wrapping).
    HOST_GET_SAMPLE_CLOCK = 3,
    // index: slot; value: the MIDI message; ptr: the sample clock, as an
    // integer. The answer is ignored.
    HOST_SEND_MIDI = 4,
    // index: slot of an audio pin without a module variable (e.g. an
    // auto-duplicated one). Answer: the address of its sample buffer, which
    // the pin keeps; sent once, during MOD_OPEN.
    HOST_GET_PIN_BUFFER = 7,
    // index: slot. Answer: the sample clock of element 0 of the slot's
    // current buffer; the pin's current value is element (clock - answer).
    HOST_GET_BLOCK_START_CLOCK = 8,
    // The instance asks to be left out of processing until a pin state
    // changes. The answer is ignored.
    HOST_SLEEP = 10,
    // Answer: the number of pin slots the host gives the instance (audio-side
    // descriptions plus auto-duplicated slots); 0 or less: no pins.
    HOST_GET_TOTAL_PIN_COUNT = 14,
    // ptr: an SeEvent that exists only during this call; the host copies it
    // and delivers it at its time stamp. The answer is ignored.
    HOST_ADD_EVENT = 19,
    // The record's process_ptr holds a new routine: the host calls that one
    // from the next block on. The answer is ignored.
    HOST_PROCESS_CHANGED = 22,
};

// Host -> GUI opcodes, answered by SEGUI_base::dispatcher.
enum GuiOpcode : int32_t {
    GUI_INITIALISE = 0,
    GUI_CLOSE = 1,
    GUI_PAINT = 2,
    GUI_LBUTTON_DOWN = 3,
    GUI_LBUTTON_UP = 4,
    GUI_MOUSE_MOVE = 5,
    GUI_MODULE_MSG = 6,
    GUI_PIN_VALUE_CHANGE = 7,
    GUI_WINDOW_OPEN = 8,
    GUI_WINDOW_CLOSE = 9,
    GUI_IDLE = 10,
    GUI_NEW_CONNECTION = 11,
    GUI_DISCONNECT = 12,
    GUI_LAST_OPCODE = GUI_DISCONNECT,
};

// GUI -> host requests, sent through SEGUI_base::CallHost.
enum GuiHostOpcode : int32_t {
    GUIHOST_SET_PIN_TEXT = 6,
    GUIHOST_GET_PIN_TEXT = 7,
    GUIHOST_ADD_PLUG = 8,
    GUIHOST_GET_PIN_VALUE = 14,
    GUIHOST_SET_PIN_VALUE = 15,
    GUIHOST_GET_PIN_EXTRA_DATA = 17,
    GUIHOST_SET_CAPTURE = 18,
    GUIHOST_RELEASE_CAPTURE = 19,
    GUIHOST_GET_CAPTURE = 20,
};

// Direction of a pin, seen from the module.
enum EDirection : int32_t {
    DIR_IN = 0,
    DIR_OUT = 1,
};

// Data type of a pin. Only the named values get framework storage when a
// description names no variable; every other value gets none.
enum EPlugDataType : int32_t {
    PLUG_SHORT = 0,  // 16-bit integer
    PLUG_BYTE = 4,   // 8-bit value
    PLUG_AUDIO = 5,  // address of a buffer of 32-bit float samples
    PLUG_FLOAT = 6,  // 32-bit float
    PLUG_INT = 8,    // 32-bit integer
};

// Bits of SEPinProperties::flags that the framework reads.
enum PinFlag : int32_t {
    PIN_FLAG_AUTO_DUPLICATE = 0x8,  // last description repeats over the remaining slots
    PIN_FLAG_GUI_SIDE = 0x400,      // the pin belongs to the GUI side
    PIN_FLAG_DSP_SIDE = 0x8000,     // ... and also to the audio side
};

// Whether a description with these flags names a pin of the audio side (a
// slot of the instance's pin array): every description not marked GUI-side,
// and GUI-side ones also marked DSP-side.
constexpr bool sePinOnAudioSide(int32_t flags) {
    return (flags & PIN_FLAG_GUI_SIDE) == 0 || (flags & PIN_FLAG_DSP_SIDE) != 0;
}

// State of a pin's value; values rise with activity.
enum state_type : int32_t {
    STATE_STEADY = 0,     // constant
    STATE_STATIC = 1,     // changed once, constant from then on
    STATE_STREAMING = 2,  // may change from sample to sample
};

// SeEvent::event_type values the framework handles; every other is ignored.
enum EventType : int32_t {
    EVT_PIN_STATUS = 0,
    EVT_MIDI = 2,
    EVT_DELAYED_CALL = 21,
};

// Constant words of the process-info record answered to MOD_GET_PROCESS_INFO.
constexpr int32_t SE_PROCESS_INFO_FIRST = 1;
constexpr int32_t SE_PROCESS_INFO_LAST = 1002;
