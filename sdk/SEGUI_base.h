// The GUI-side base class: the object that draws a module's panel and hears
// the host's paint, mouse, window, idle and connection notifications. A
// concrete GUI class overrides the handlers it needs; every default does nothing.
#pragma once

#include <cstdint>

#include "SEConstants.h"
#include "SEGUI_Pin.h"
#include "SERecords.h"
#include "se_platform.h"
#include "se_win32_types.h"

// The host's window record; opaque to the framework, only passed on.
struct SEWndInfo;

// A point handed to the mouse handlers: the platform's POINT with two constructors.
struct sepoint : public POINT {
    sepoint(int32_t x_, int32_t y_) {
        x = x_;
        y = y_;
    }
    sepoint(const sepoint& other) : POINT() {
        x = other.x;
        y = other.y;
    }
};

// The host's dispatcher entry for GUI objects: forwards to record->object's virtual dispatcher.
intptr_t SE_CDECL dispatchEffectClass(SEGUI_struct_base* record, int32_t opcode, int32_t index, int32_t value,
                                      void* ptr, float opt);

// Threads and order. The GUI side starts no threads and takes no locks; the
// host calls one object from one thread at a time (its GUI thread), never
// from the audio thread. A GUI object lives from its creation to GUI_CLOSE:
// GUI_INITIALISE first, then paint, mouse, window, idle, connection,
// module-message and pin-value notifications in any order, then GUI_CLOSE.
// Every handler may call the host (CallHost, the pin handles, plugs,
// capture), and only from inside a call of the host.
//
// Shared by the whole library: the pin handle that getPin returns. Every
// getPin of any GUI object of the library, on any thread, rewrites it, so
// use a handle before the next getPin, and a host that runs GUI objects of
// one library on several threads must not call getPin on two at once.
class SEGUI_base {
public:
    // Whoever creates a GUI object allocates it with plain `new` (GUI_CLOSE
    // deletes it) and hands the host the address of its record.
    SEGUI_base(GuiHostCallback callback, void* host_ptr);
    // [GUI_CLOSE, after close()]
    virtual ~SEGUI_base();
    // An object is its record's identity towards the host: never copied.
    SEGUI_base(const SEGUI_base&) = delete;
    SEGUI_base& operator=(const SEGUI_base&) = delete;

    // Virtual operations, in the slot order the binding fixes (add none, reorder none).

    // [every host -> GUI opcode] Calls the handlers below; deletes the
    // object on GUI_CLOSE. An override passes what it does not handle on.
    virtual intptr_t dispatcher(int32_t opcode, int32_t index, int32_t value, void* ptr, float opt);
    // [GUI_INITIALISE, first] The flag is true when the host's index is 1;
    // its meaning is the host's. The base sets up pins; an override adds
    // its plugs (AddGuiPlug) and calls the base.
    virtual void Initialise(bool flag);
    // [GUI_CLOSE, last, before the destructor] Release window resources here.
    virtual void close();
    // [GUI_PAINT] Draw into `device_context`; both it and `window` live only during the call.
    virtual void paint(HDC device_context, SEWndInfo* window);
    // [GUI_LBUTTON_DOWN / _UP, GUI_MOUSE_MOVE] A point in window
    // coordinates and the host's flags word; SetCapture/ReleaseCapture keep
    // the mouse while dragging.
    virtual void OnLButtonDown(SEWndInfo* window, uint32_t flags, sepoint point);
    virtual void OnLButtonUp(SEWndInfo* window, uint32_t flags, sepoint point);
    virtual void OnMouseMove(SEWndInfo* window, uint32_t flags, sepoint point);
    // [GUI_WINDOW_OPEN / GUI_WINDOW_CLOSE] The panel's window appears or goes;
    // `window` is valid between the two.
    virtual void OnWindowOpen(SEWndInfo* window);
    virtual void OnWindowClose(SEWndInfo* window);
    // [GUI_IDLE, often] Short work only; answer true to be called again soon.
    virtual bool OnIdle();
    // [GUI_NEW_CONNECTION / GUI_DISCONNECT] Pin `pin_index` was connected or disconnected in the patch.
    virtual void OnNewConnection(int32_t pin_index);
    virtual void OnDisconnect(int32_t pin_index);
    // [GUI_MODULE_MSG] A message from the audio side; (first, second, ptr) mean what the module says; ptr lives only during the call.
    virtual void OnModuleMsg(int32_t first, int32_t second, void* ptr);
    // [GUI_PIN_VALUE_CHANGE] A pin's value changed; `pin` is a handle of its
    // own (not the shared one), valid during the call.
    virtual void OnGuiPinValueChange(SeGuiPin* pin);

    // The only path to the host; answers 0 when the object has no callback.
    intptr_t CallHost(int32_t opcode, int32_t index = 0, int32_t value = 0, void* ptr = nullptr, float opt = 0.0f);
    // Asks the host for a GUI-side plug, then sets up pins.
    void AddGuiPlug(EPlugDataType datatype, EDirection direction, const char* name);
    // Pin set-up after a change of plugs; nothing to do in the base class.
    void SetupPins();
    // The library's one shared handle, pointed at pin `index` of this object;
    // rewritten by every getPin of any GUI object in the library.
    SeGuiPin* getPin(int32_t index);
    void SetCapture(SEWndInfo* window);
    void ReleaseCapture(SEWndInfo* window);
    bool GetCapture(SEWndInfo* window);

    SEGUI_struct_base* getStruct() { return &gui_struct; }

protected:
    GuiHostCallback host_callback;  // set once by the constructor
    SEGUI_struct_base gui_struct;   // the record the host holds
};
