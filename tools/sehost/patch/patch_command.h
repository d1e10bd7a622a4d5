// sehost patch: runs a patch file as the host application runs a patch,
// into a sound file, with every state, sleep and wake on request; `patch
// plot` draws those as lanes over time, `patch draw` the patch itself.
#pragma once

#include <iosfwd>
#include <string>

#include "patch_runner.h"

namespace CLI {
class App;
}

namespace sehost::patch {

struct PatchCommand {
    std::string file;               // the patch file (run and draw) or the state CSV (plot)
    RunPlan plan;
    std::string output;
    std::string format = "float";
    std::string states;             // run: write the state CSV here
    std::string values;             // run: write every value output's changes here
    std::string size = "1000x500";  // plot and draw pictures

    CLI::App* add_to(CLI::App& app);
    // The command the line named: a run, `plot` or `draw`.
    int run(std::ostream& out, std::ostream& err) const;
    int run_patch(std::ostream& out, std::ostream& err) const;
    int plot(std::ostream& out, std::ostream& err) const;
    int draw(std::ostream& out, std::ostream& err) const;

private:
    CLI::App* patch_app_ = nullptr;
    CLI::App* plot_app_ = nullptr;
    CLI::App* draw_app_ = nullptr;
};

// The state CSV's rows as the observer hears them: "sample,module,pin,what".
class StateLog : public PatchObserver {
public:
    explicit StateLog(const PatchFile& file) : file_(file) {}
    void on_input_state(uint32_t clock, int module, int32_t slot, state_type state) override;
    void on_sleep(uint32_t clock, int module) override;
    void on_wake(uint32_t clock, int module) override;
    // The run ended after `samples` samples: the CSV's last row says so.
    void end(int64_t samples) { end_ = samples; }
    // The CSV, header first, rows in the order they happened, then the
    // `end` row (SAMPLE,,,end) once the run's end is known.
    std::string csv() const;

private:
    struct Row {
        int64_t sample;
        int module;
        int32_t slot;  // -1 for sleep and wake
        int what;      // a state_type, or kSleep, kWake
    };
    static constexpr int kSleep = 100, kWake = 101;
    void add(uint32_t clock, int module, int32_t slot, int what);
    const PatchFile& file_;
    std::vector<Row> rows_;
    int64_t last_ = 0;
    int64_t end_ = -1;
};

}  // namespace sehost::patch
