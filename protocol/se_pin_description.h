// One pin description as a host reads it (MOD_GET_PIN_PROPERTIES on a
// cleared record): the texts copied, the default and range read once by the
// format's number rule (se_pin_numbers.h). Our host, the faces and
// every tool keep pins in this record.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "SERecords.h"
#include "se_pin_numbers.h"
#include "se_pin_types.h"

struct SEPinDescription {
    int32_t description_index = 0;
    void* variable_address = nullptr;
    EDirection direction = DIR_IN;
    EPlugDataType datatype = PLUG_AUDIO;
    std::string name;
    std::string default_value;   // as the module wrote it; empty when it gave none
    std::string datatype_extra;  // as the module wrote it; empty when it gave none
    int32_t flags = 0;
    SEPinNumber default_number;  // default_value, read
    SEPinRange range;            // datatype_extra, read when it is a range

    // Description `index` from the record the module filled; null texts become empty.
    static SEPinDescription fromRecord(int32_t index, const SEPinProperties& record) {
        SEPinDescription pin;
        pin.description_index = index;
        pin.variable_address = record.variable_address;
        pin.direction = record.direction;
        pin.datatype = record.datatype;
        pin.name = record.name != nullptr ? record.name : "";
        pin.default_value = record.default_value != nullptr ? record.default_value : "";
        pin.datatype_extra = record.datatype_extra != nullptr ? record.datatype_extra : "";
        pin.flags = record.flags;
        pin.default_number = seReadPinDefault(pin.default_value, pin.datatype);
        pin.range = seReadPinRange(pin.datatype_extra, pin.datatype);
        return pin;
    }

    bool audio_side() const { return sePinOnAudioSide(flags); }
    // A buffer of samples the module reads, or writes.
    bool audio_input() const { return direction == DIR_IN && datatype == PLUG_AUDIO; }
    bool audio_output() const { return direction == DIR_OUT && datatype == PLUG_AUDIO; }
    // A value (not a buffer) the host writes, or the module writes.
    bool value_pin() const { return sePinHoldsValue(datatype); }

    // The default as a number when the module gave one the rule reads.
    bool hasDefault() const { return default_number.given && default_number.ok; }
    // What a host writes into this value pin before open, as the number
    // `value`: its default, or 0 when it gives none. False when its default
    // is unreadable: the host writes nothing, so the module's own value
    // stays (and validate names the fault).
    bool defaultToWrite(double& value) const {
        value = hasDefault() ? default_number.value : 0.0;
        return default_number.ok;
    }
    // What is wrong with this description's texts, one line per fault (empty: nothing).
    std::vector<std::string> textFaults() const {
        std::vector<std::string> faults;
        if (!default_number.ok) faults.push_back(default_number.error);
        if (!range.ok) faults.push_back(range.error);
        if (hasDefault() && range.given && range.ok &&
            (default_number.value < range.low || default_number.value > range.high))
            faults.push_back("default \"" + default_value + "\" lies outside its " + datatype_extra);
        return faults;
    }
};

// Every description of an instance, asked through `dispatch(index, record)`
// (answering nonzero while one exists) on cleared records, up to `most`.
template <class Dispatch>
std::vector<SEPinDescription> seReadDescriptions(Dispatch&& dispatch, int32_t most = 4096) {
    std::vector<SEPinDescription> result;
    for (int32_t i = 0; i < most; ++i) {
        SEPinProperties properties;
        std::memset(&properties, 0, sizeof properties);
        if (dispatch(i, properties) == 0) break;
        result.push_back(SEPinDescription::fromRecord(i, properties));
    }
    return result;
}
