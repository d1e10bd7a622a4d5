// Drives a GUI object of the framework with the host's notifications in any
// order and any arguments, and answers its requests (pin text, values,
// extra data, capture) with what the input says, as a host may. A GUI
// class reads and writes its pins from every handler. Checks that what the
// pin handle reads is what the host answered.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "SEGUI_base.h"
#include "fuzz_input.h"

namespace {

[[noreturn]] void finding(const char* what) {
    std::fprintf(stderr, "finding: %s\n", what);
    std::abort();
}

struct Host {
    std::string text;
    uint32_t value_bits = 0;
    std::vector<char16_t> extra;
    intptr_t capture = 0;

    static intptr_t SE_CDECL callback(SEGUI_struct_base* record, int32_t opcode, int32_t, int32_t value, void* ptr,
                                      float opt) {
        Host& host = *static_cast<Host*>(record->host_ptr);
        switch (opcode) {
        case GUIHOST_GET_PIN_TEXT: return reinterpret_cast<intptr_t>(host.text.c_str());
        case GUIHOST_SET_PIN_TEXT:
            if (ptr != nullptr) host.text = static_cast<const char*>(ptr);
            return 0;
        case GUIHOST_GET_PIN_VALUE:
            if (ptr != nullptr) std::memcpy(ptr, &host.value_bits, sizeof host.value_bits);
            return 0;
        case GUIHOST_SET_PIN_VALUE: {
            (void)opt;
            if (ptr != nullptr) std::memcpy(&host.value_bits, ptr, sizeof host.value_bits);
            return 0;
        }
        case GUIHOST_GET_PIN_EXTRA_DATA:
            if (ptr == nullptr) return static_cast<intptr_t>(host.extra.size());
            for (int32_t i = 0; i < value && i < static_cast<int32_t>(host.extra.size()); ++i)
                static_cast<char16_t*>(ptr)[i] = host.extra[i];
            return 0;
        case GUIHOST_GET_CAPTURE: return host.capture;
        default: return 0;
        }
    }
};

// A GUI class that uses its pins from every notification.
class Panel : public SEGUI_base {
public:
    Panel(Host& host, FuzzInput& in) : SEGUI_base(&Host::callback, &host), host_(host), in_(in) {}

    void OnGuiPinValueChange(SeGuiPin* pin) override { exercise(pin); }
    void OnLButtonDown(SEWndInfo* window, uint32_t, sepoint) override { SetCapture(window); }
    void OnLButtonUp(SEWndInfo* window, uint32_t, sepoint) override { ReleaseCapture(window); }
    void OnMouseMove(SEWndInfo* window, uint32_t, sepoint point) override {
        if (GetCapture(window)) exercise(getPin(point.x));
    }
    bool OnIdle() override {
        AddGuiPlug(static_cast<EPlugDataType>(in_.byte() % 10), static_cast<EDirection>(in_.byte() % 2), "plug");
        return in_.byte() & 1;
    }
    void OnNewConnection(int32_t index) override { exercise(getPin(index)); }

private:
    void exercise(SeGuiPin* pin) {
        if (pin == nullptr) return;
        if (pin->getValueText() != host_.text) finding("text differs from the host's");
        if (static_cast<uint32_t>(pin->getValueInt()) != host_.value_bits) finding("int differs from the host's");
        if (bits_of(pin->getValueFloat()) != host_.value_bits) finding("float differs from the host's");
        const std::u16string extra = pin->getExtraData();
        std::u16string expected(host_.extra.begin(), host_.extra.end());
        expected = expected.substr(0, expected.find(u'\0'));
        if (extra != expected) finding("extra data differs from the host's");
        switch (in_.byte() % 3) {
        case 0: pin->setValueInt(static_cast<int32_t>(in_.word())); break;
        case 1: pin->setValueFloat(in_.any_float()); break;
        default: pin->setValueText("text " + std::to_string(in_.byte())); break;
        }
    }

    Host& host_;
    FuzzInput& in_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    Host host;
    auto* panel = new Panel(host, in);
    SEGUI_struct_base* record = panel->getStruct();
    while (!in.empty()) {
        switch (in.byte() % 4) {
        case 0: {  // what the host will answer next
            host.text.assign(in.byte() % 16, static_cast<char>('a' + in.byte() % 26));
            host.value_bits = in.word();
            host.extra.assign(in.byte() % 24, u'x');
            if (!host.extra.empty() && (in.byte() & 1)) host.extra[in.byte() % host.extra.size()] = u'\0';
            host.capture = in.byte() & 1;
            break;
        }
        default: {  // a notification with any arguments; the object closes only at the end
            int32_t opcode = static_cast<int8_t>(in.byte());
            if (opcode == GUI_CLOSE) opcode = GUI_IDLE;
            record->dispatcher(record, opcode, static_cast<int8_t>(in.byte()), static_cast<int32_t>(in.word()),
                               nullptr, in.any_float());
        }
        }
    }
    record->dispatcher(record, GUI_CLOSE, 0, 0, nullptr, 0.0f);
    return 0;
}
