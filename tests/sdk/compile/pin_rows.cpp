// Pin rows that must compile and rows that must not: the build compiles
// this file once per case (SE_CASE) and checks the compiler's verdict.
#include "SEAudioModule.h"

struct Rows : SEModule_base {
    using SEModule_base::SEModule_base;
    float* buffer = nullptr;
    float* out_buffer = nullptr;
    float cutoff = 0.0f;
    int32_t steps = 0;
    int16_t mode = 0;
    uint8_t flag = 0;
    double precise = 0.0;
};

#if SE_CASE == 0  // every type bound by the row that names it; GUI pins bind none
constexpr SEPinTable<8> rows = {
    seAudioIn<&Rows::buffer>("In", 0),
    seAudioOut<&Rows::out_buffer>("Out"),
    seValueIn<&Rows::cutoff>("Cutoff", 1000).range(1, 20000),
    seValueIn<&Rows::steps>("Steps", 4),
    seValueIn<&Rows::mode>("Mode", 0).alsoOnGui(),
    seValueOut<&Rows::flag>("Flag"),
    seGuiPin(PLUG_FLOAT, DIR_IN, "Knob"),
    seGuiPin(PLUG_FLOAT, DIR_OUT, "Readout"),
};
static_assert(rows[2].datatype == PLUG_FLOAT && rows[3].datatype == PLUG_INT && rows[4].datatype == PLUG_SHORT &&
                  rows[5].datatype == PLUG_BYTE,
              "a value row takes its data type from its variable");
constexpr bool sameText(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}
static_assert(sameText(rows[2].default_value.c_str(), "1000") &&
                  sameText(rows[2].datatype_extra.c_str(), "range 1,20000") && rows[1].default_value.c_str() == nullptr,
              "a row's texts are written from its numbers while the table compiles");
#elif SE_CASE == 4  // a module's own names, which a system header would take for macros
#include "SEModuleMain.h"
enum Pin { OUTPUT, IN, ERROR, min, max };
static_assert(OUTPUT == 0 && IN == 1 && ERROR == 2 && min == 3 && max == 4, "the module's names are its own");
#elif SE_CASE == 5  // a range whose low is above its high
constexpr SEPinRow row = seValueIn<&Rows::cutoff>("Cutoff", 2).range(4, 0);
#elif SE_CASE == 6  // a default outside its range, given before or after it
constexpr SEPinRow rows[] = {
    seValueIn<&Rows::cutoff>("Cutoff", 1000).range(1, 20000),
    seAudioIn<&Rows::buffer>("Gain", 11).asControl(-10, 10),
};
#elif SE_CASE == 7
constexpr SEPinRow row = seValueIn<&Rows::cutoff>("Cutoff").range(0, 1).withDefault(2);
#elif SE_CASE == 8  // a repeated row's fixed copies out of 1 to 256
constexpr SEPinRow row = seAudioIn<&Rows::buffer>("In").autoDuplicate().fixedCopies(0);
#elif SE_CASE == 9  // a module whose table has no row
struct Empty : SEAudioModule<Empty> {
    using SEAudioModule::SEAudioModule;
    static const SEModuleTexts texts;
    static const SEPinTable<0> pin_table;
    void process(int32_t, int32_t) {}
    state_type outputState() { return STATE_STATIC; }
};
Empty* made = new Empty(nullptr, nullptr);
#elif SE_CASE == 10  // a repeated row that is not the last
constexpr SEPinTable<2> table = {
    seAudioIn<&Rows::buffer>("In", 0).autoDuplicate(),
    seValueIn<&Rows::cutoff>("Cutoff", 1000),
};
#elif SE_CASE == 11  // two rows bound to one variable, among others of other types
constexpr SEPinTable<4> table = {
    seValueIn<&Rows::steps>("Steps", 4),
    seValueIn<&Rows::cutoff>("Cutoff", 1000),
    seGuiPin(PLUG_FLOAT, DIR_IN, "Knob"),
    seValueOut<&Rows::cutoff>("Cutoff Out"),
};
#elif SE_CASE == 12  // a table that has fewer rows than it declares
constexpr SEPinTable<3> table = {
    seValueIn<&Rows::steps>("Steps", 4),
    seValueIn<&Rows::cutoff>("Cutoff", 1000),
};
#elif SE_CASE == 14  // logarithmic controls: a range above 0, however it is given, and one without
constexpr SEPinTable<3> table = {
    seValueIn<&Rows::cutoff>("Cutoff", 1000).range(20, 20000).logarithmic(),
    seAudioIn<&Rows::buffer>("Rate", 2).logarithmic().asControl(0.5, 8),
    seValueIn<&Rows::steps>("Steps", 4).logarithmic(),
};
#elif SE_CASE == 15
constexpr SEPinTable<1> table = {seValueIn<&Rows::cutoff>("Cutoff", 0).range(0, 20000).logarithmic()};
#elif SE_CASE == 16
constexpr SEPinTable<2> table = {
    seValueIn<&Rows::cutoff>("Cutoff", 1000).range(20, 20000).logarithmic(),
    seAudioIn<&Rows::buffer>("Rate", 2).logarithmic().asControl(0.5, 8),
};
static_assert(table[0].hints.logarithmic && table[1].hints.logarithmic, "both rows are logarithmic");
#elif SE_CASE == 17  // only an audio output promises samples made by arithmetic
constexpr SEPinRow row = seAudioIn<&Rows::buffer>("In", 0).madeByArithmetic();
#elif SE_CASE == 18
constexpr SEPinRow row = seValueOut<&Rows::flag>("Flag").madeByArithmetic();
#elif SE_CASE == 19
constexpr SEPinRow row = seAudioOut<&Rows::out_buffer>("Out").madeByArithmetic();
static_assert(row.hints.made_by_arithmetic, "the audio output makes the promise");
#elif SE_CASE == 13  // a module whose table is a plain array
struct Plain : SEAudioModule<Plain> {
    using SEAudioModule::SEAudioModule;
    static const SEModuleTexts texts;
    static const SEPinRow pin_table[1];
    void process(int32_t, int32_t) {}
    state_type outputState() { return STATE_STATIC; }
};
Plain* made = new Plain(nullptr, nullptr);
#elif SE_CASE == 1  // an audio row on a float
const SEPinRow row = seAudioIn<&Rows::cutoff>("Cutoff");
#elif SE_CASE == 2  // a value row on a sample buffer
const SEPinRow row = seValueIn<&Rows::buffer>("Level");
#elif SE_CASE == 3  // a variable of no pin type
const SEPinRow row = seValueIn<&Rows::precise>("Precise");
#endif
