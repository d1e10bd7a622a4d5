/*
 * Runs a patch of connected modules into a sound file, with CSV logs of states and values on
 * request, and draws pictures from such a state CSV or from a run of its own. The command line is
 * parsed straight into the command's members, and run picks one of three jobs by the subcommand
 * given. During a run the two logs listen as observers and gather rows, which are sorted by sample
 * once it is over. StateLog::csv writes the format that read_lanes parses back for the plot, so
 * the header, the words and the end row must change in both together.
 */
#include "patch_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>

#include "common/exit_status.h"
#include "common/files.h"
#include "common/numbers.h"
#include "common/run_job.h"
#include "common/value_trail.h"
#include "common/words.h"
#include "common/host_library.h"
#include "render/picture.h"
#include "render/sound_writer.h"

namespace sehost::patch {
namespace {

// A CSV's records as RFC 4180 reads them: a quoted field may hold commas,
// quotes (doubled) and line breaks. Each record keeps the line it starts on.
struct CsvRecord {
    size_t line = 0;
    std::vector<std::string> fields;
};

// Reads the text in one pass and refuses nothing: a quote left open takes the rest of the text
// into its field, and a quote in the middle of a field opens a quoted part there. Callers check
// the number of fields themselves.
std::vector<CsvRecord> csv_records(const std::string& text) {
    std::vector<CsvRecord> records;
    // A record starts with one empty field, so fields.back() has something to append to from the
    // first character on.
    CsvRecord record{1, {std::string()}};
    size_t line = 1;
    bool quoted = false;
    auto finish = [&] {
        // A blank line has left a single empty field and gives no record. That also drops what
        // remains after a final line break, so a text ending in one has no extra record.
        if (!(record.fields.size() == 1 && record.fields[0].empty())) records.push_back(std::move(record));
        // The line count has already moved past the break that ended the record, so the next one
        // gets the number of its own first line. This also refills the record after the move
        // above.
        record = {line, {std::string()}};
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Counted before the quoting is looked at, so that breaks inside quoted fields count too
        // and later records keep their true line numbers.
        if (c == '\n') ++line;
        if (quoted) {
            // A doubled quote stands for one, and the extra step of i skips its second half:
            // "a""b" reads as a"b. Without the skip the second quote would close the field.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') record.fields.back() += '"', ++i;
            else if (c == '"') quoted = false;
            else record.fields.back() += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            record.fields.emplace_back();
        } else if (c == '\n') {
            finish();
        } else if (c != '\r') {
            record.fields.back() += c;
        }
    }
    // The last record may have no line break after it.
    finish();
    return records;
}

// The name a module's library gives for itself, or an empty text when a HostError stops the
// lookup. The picture can then still be drawn, with the patch's own id for the module.
std::string module_name(const PatchFile& file, int module) {
    try {
        return describe_module(file.libraries.at(static_cast<size_t>(module))->entries()).name;
    } catch (const HostError&) {
        return "";
    }
}

// Graphviz record labels keep their own characters only when escaped.
std::string record_text(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Each character with a meaning in a record label gets a backslash: a|b becomes a\|b. Line
        // breaks meant for Graphviz (\n as two characters) must therefore be joined on after this
        // call, or their backslash would be doubled.
        if (std::string("{}|<>\"\\").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

const char* state_colour(state_type state) {
    switch (state) {
    case STATE_STREAMING: return "#d62728";
    case STATE_STATIC: return "#ff7f0e";
    default: return "#1f77b4";
    }
}

}  // namespace

// Takes the difference to the last sample modulo 2^32 and reads it as signed, so the clock may run
// forward past its wrap or step back a little. With last_ at 4294967290 and a clock of 4 the
// difference is 10, giving sample 4294967300; with last_ at 1000 and a clock of 900 it is -100,
// giving 900. This holds while neighbouring events lie less than 2^31 samples apart.
void StateLog::add(uint32_t clock, int module, int32_t slot, int what) {
    // The host's clock is 32 bits; a long run's samples count on past it.
    const int64_t sample = last_ + static_cast<int32_t>(clock - static_cast<uint32_t>(last_));
    // A clock just before zero would give a negative sample, so it is held at 0. last_ follows
    // steps back as well as forward, as the next difference is taken from this event.
    last_ = std::max<int64_t>(0, sample);
    rows_.push_back({last_, module, slot, what});
}

// The state goes into the same field that on_sleep and on_wake fill with kSleep and kWake, so
// those two must stay different from every state_type value. csv tells the rows apart by it.
void StateLog::on_input_state(uint32_t clock, int module, int32_t slot, state_type state) {
    add(clock, module, slot, state);
}
// Sleep and wake belong to the module as a whole; slot -1 makes csv leave the pin column empty.
void StateLog::on_sleep(uint32_t clock, int module) { add(clock, module, -1, kSleep); }
void StateLog::on_wake(uint32_t clock, int module) { add(clock, module, -1, kWake); }

std::string StateLog::csv() const {
    // Modules run one after the other through each block: in time order, a
    // later module's rows from early in the block come before an earlier one's late ones.
    std::vector<Row> rows = rows_;
    // The sort must be stable: rows at the same sample keep the order they were logged in, so a
    // module's sleep and wake at one sample do not change places.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.sample < b.sample; });
    std::string text = "sample,module,pin,what\n";
    for (const Row& row : rows) {
        const std::string& id = file_.spec.modules.at(static_cast<size_t>(row.module)).id;
        std::string pin;
        if (row.slot >= 0) {
            const std::string full = file_.pin_name({row.module, row.slot});
            // The full pin name is the module's id, one separating character and the pin's own
            // name; the id has a column to itself, so both it and the separator are cut off.
            pin = full.substr(id.size() + 1);
        }
        const char* what = row.what == kSleep  ? "sleep"
                           : row.what == kWake ? "wake"
                                               : state_name(static_cast<state_type>(row.what));
        text += std::to_string(row.sample) + "," + csv_field(id) + "," + csv_field(pin) + "," + what + "\n";
    }
    // The end row has neither module nor pin, which is how read_lanes knows it. It comes last,
    // since a row after it is refused there.
    if (end_ >= 0) text += std::to_string(end_) + ",,,end\n";
    return text;
}

namespace {

// Every value output of a patch (the chopper's Gate), each change at its
// sample: a row for each output's value once the patch is open, then one
// per change, as render --values writes them.
class ValueLog : public PatchObserver {
public:
    // Collects the value outputs in module order, leaving out those with no variable to read. A
    // row's output number from the trail is used as an index into pins_, so the list must not
    // change once watch has passed it on. The patch file is held by reference and must outlive the
    // log.
    explicit ValueLog(const PatchFile& file) : file_(file) {
        for (size_t m = 0; m < file.ports.size(); ++m)
            for (const Port* port : file.ports[m].of(SESlotRole::value_output))
                if (port->description.variable_address != nullptr) pins_.push_back({static_cast<int>(m), port->slot});
    }
    bool empty() const { return pins_.empty(); }
    // Watches the patch once it is open: its values now are the first rows.
    void watch(Patch& patch) {
        // The outputs are registered in the order of pins_ before the first look, which then
        // records their opening values at sample 0.
        patch_ = &patch;
        for (const PatchPin& pin : pins_) trail_.watch(patch.instance(pin.module), pin.slot);
        trail_.look(0);
    }
    void on_handled(uint32_t clock, int module) override {
        // Calls that come before watch are ignored, as patch_ is still null while the patch is
        // being opened. Later ones pass on the instance of the module that was handled.
        if (patch_ != nullptr) trail_.look_at_clock(clock, &patch_->instance(module));
    }
    void block_ran(int64_t position) { trail_.look(position); }

    std::string csv() const {
        std::string text = "sample,module,pin,value\n";
        // Modules run one after the other through each block: in time order.
        std::vector<ValueTrail::Row> rows = trail_.rows();
        std::stable_sort(rows.begin(), rows.end(),
                         [](const ValueTrail::Row& a, const ValueTrail::Row& b) { return a.sample < b.sample; });
        for (const ValueTrail::Row& row : rows) {
            const PatchPin& pin = pins_[static_cast<size_t>(row.output)];
            const std::string& id = file_.spec.modules[static_cast<size_t>(pin.module)].id;
            char number[40];
            // Nine significant digits are enough to tell any two 32-bit floats apart, and the text
            // stays far below the 40 characters of the buffer.
            std::snprintf(number, sizeof number, "%.9g", row.value);
            text += std::to_string(row.sample) + "," + csv_field(id) + "," +
                    csv_field(file_.pin_name(pin).substr(id.size() + 1)) + "," + number + "\n";
        }
        return text;
    }
    int64_t rows() const { return static_cast<int64_t>(trail_.rows().size()); }

private:
    const PatchFile& file_;
    std::vector<PatchPin> pins_;
    Patch* patch_ = nullptr;
    ValueTrail trail_;
};

}  // namespace

// The options keep references to this object's members, so it must stay in place until the command
// line has been parsed. Several members serve more than one subcommand: file is a patch for a run
// and for draw, but a state CSV for plot.
CLI::App* PatchCommand::add_to(CLI::App& app) {
    patch_app_ = app.add_subcommand("patch", "run modules connected pin to pin, as the host application runs a patch");
    // Not marked as required, because plot and draw take a file of their own and would then be
    // refused without this one. run_patch checks for it instead, and for the output likewise.
    patch_app_->add_option("patch", file, "the patch file (JSON): modules, connections, inputs, outputs");
    patch_app_->add_option("-o,--output", output, "the output sound file (.wav, .aiff, .au, .caf, .w64, .flac), or - for a WAV on standard output");
    patch_app_->add_option("--states", states, "write every state change, sleep and wake here as CSV: sample,module,pin,what");
    patch_app_->add_option("--values", values, "write every value output's changes here as CSV: sample,module,pin,value "
                                               "(each at its sample, as render --values)");
    patch_app_->add_option("--rate", plan.rate, "sample rate in Hz, 1 to 4194304 (default: the files', else 48000)");
    patch_app_->add_option("--block", plan.block, "block size in samples, 1 to 65536 (default 1024)");
    patch_app_->add_option("--format", format, "output samples: " + render::sample_format_names() + " (default float)");
    patch_app_->add_option("--seconds", plan.seconds, "length, above 0 and up to 1e6 (default: the longest file; else 1 s)");
    patch_app_->require_subcommand(0, 1);

    plot_app_ = patch_app_->add_subcommand("plot", "draw a state CSV (from --states) as lanes over time, into a PNG or SVG (with gnuplot)");
    plot_app_->add_option("states", file, "the state CSV")->required();
    plot_app_->add_option("-o,--output", output, "the picture: .png or .svg")->required();
    plot_app_->add_option("--size", size, "WIDTHxHEIGHT in pixels (default 1000x500)");

    draw_app_ = patch_app_->add_subcommand("draw", "run a patch and draw it (with Graphviz): modules with their pins, "
                                           "connections coloured by their state at the end of the run");
    draw_app_->add_option("patch", file, "the patch file")->required();
    draw_app_->add_option("-o,--output", output, "the picture: .png or .svg")->required();
    draw_app_->add_option("--rate", plan.rate, "sample rate in Hz (default: the files', else 48000)");
    draw_app_->add_option("--block", plan.block, "block size in samples (default 1024)");
    draw_app_->add_option("--seconds", plan.seconds, "length (default: the longest file; else 1 s)");
    draw_app_->add_option("--size", size, "WIDTHxHEIGHT in pixels the picture fits in (default 1000x500)");
    return patch_app_;
}

// The null tests cover a command whose add_to was not called; it then runs as a plain patch. The
// subcommands come first, since they are parsed beneath the patch command.
int PatchCommand::run(std::ostream& out, std::ostream& err) const {
    if (plot_app_ != nullptr && plot_app_->parsed()) return plot(out, err);
    if (draw_app_ != nullptr && draw_app_->parsed()) return draw(out, err);
    return run_patch(out, err);
}

// Checks the options and targets before the patch is read, so that a mistyped option costs no run.
// The CSVs and the finished sound are written after the whole run, from rows and tallies kept in
// memory.
int PatchCommand::run_patch(std::ostream& out, std::ostream& err) const {
    return run_job(err, [&] {
        if (file.empty()) throw UsageError("patch: name the patch file (sehost patch FILE -o OUT; sehost patch --help says more)");
        if (output.empty()) throw UsageError("patch: --output is required");
        render::SoundWriter::check(output, format);
        if (!states.empty()) {
            if (states == output) throw UsageError("--states " + states + " is the sound's output too: name another file");
            check_output_target(states);
            check_writable(states);
        }
        if (!values.empty()) {
            if (values == output || values == states) throw UsageError("--values " + values + " names another output too: name another file");
            check_output_target(values);
            check_writable(values);
        }
        // Both logs and the runner below work from this one object, so it is declared before them
        // and outlives them.
        const PatchFile patch = read_patch_file(file);
        ValueLog value_log(patch);
        if (!values.empty() && value_log.empty()) throw UsageError("--values: the patch has no value output (info lists a module's pins)");
        StateLog log(patch);
        const bool look = !values.empty();
        // A log joins only when its file was asked for. With neither, the runner gets a null
        // observer and no rows are gathered.
        std::vector<PatchObserver*> observers;
        if (!states.empty()) observers.push_back(&log);
        if (look) observers.push_back(&value_log);
        PatchObservers told(observers);
        auto runner = std::make_unique<PatchRunner>(patch, plan, observers.empty() ? nullptr : &told);
        const int channels = static_cast<int>(patch.outputs.size());
        // Made after the runner, as the rate and length come from there: the plan may leave them
        // to the input files.
        render::SoundWriter sound(output, format, channels, runner->rate(), runner->frames());
        for (const std::string& note : runner->notes()) err << "sehost: " << note << "\n";
        std::vector<const float*> samples(static_cast<size_t>(channels));
        // Must come before the run starts, or the first rows would hold values already changed by
        // it.
        if (look) value_log.watch(runner->patch());
        runner->run([&](int64_t position, int32_t frames) {
            // The pointers are fetched again for each block, so nothing here relies on the runner
            // keeping its buffers in one place.
            for (int c = 0; c < channels; ++c) samples[static_cast<size_t>(c)] = runner->output(c);
            sound.write(samples.data(), frames);
            if (look) value_log.block_ran(position);
        });
        std::string layout;
        for (int c = 0; c < channels; ++c)
            layout += (c ? ", " : "") + std::string("channel ") + std::to_string(c + 1) + " " +
                      patch.pin_name(patch.outputs[static_cast<size_t>(c)]);
        // Made into text now, because the runner is gone by the time the report is printed. At a
        // rate of 48000, 24000 samples asleep show as 0.500 s.
        std::vector<std::string> tallies;
        for (int m = 0; m < runner->patch().modules(); ++m) {
            const ModuleTally tally = runner->tally(m);
            char line[256];
            std::snprintf(line, sizeof line, ": %lld process calls, %lld samples processed, asleep %lld samples (%.3f s)",
                          static_cast<long long>(tally.process_calls), static_cast<long long>(tally.samples_processed),
                          static_cast<long long>(tally.samples_asleep),
                          static_cast<double>(tally.samples_asleep) / runner->rate());
            tallies.push_back(runner->patch().id(m) + line);
        }
        // The inputs are closed before the outputs replace their targets, which may be among them.
        log.end(runner->frames());
        runner.reset();
        if (!states.empty()) write_file(states, log.csv());
        if (look) write_file(values, value_log.csv());
        // The report goes to the stream that finish hands back, not straight to out, which may be
        // carrying the sound itself when the output is "-".
        std::ostream& report = sound.finish(out, err);
        report << output << ": " << layout << "\n";
        for (const std::string& tally : tallies) report << tally << "\n";
        if (!states.empty()) report << states << ": states, sleeps and wakes\n";
        if (look) report << values << ": " << value_log.rows() << " value changes (sample,module,pin,value)\n";
        return kExitSuccess;
    });
}

namespace {

// One lane of the state plot: a module (awake 1, asleep 0) or an input pin (its state 0 to 2).
struct Lane {
    std::string name;
    bool module = false;
    std::vector<std::pair<int64_t, int>> changes;  // sample, level from there on

    // A level the lane already shows is no change; a static state is (a new
    // value), unless it restates one at the same sample.
    void add(int64_t at, int level) {
        // Streaming at 100 and again at 200 gives one change; static at 100 and 200 gives two, and
        // static twice at 100 gives one. The comparison is with the last change added, so rows
        // must come in time order.
        if (!changes.empty() && changes.back().second == level &&
            (module || level != STATE_STATIC || changes.back().first == at))
            return;
        changes.push_back({at, level});
    }

    // The levels to draw: a static state is changed once and steady from
    // then on, so it shows as a blip that lasts `blip` samples (or until the next change).
    std::vector<std::pair<int64_t, int>> steps(int64_t blip) const {
        std::vector<std::pair<int64_t, int>> out;
        for (size_t i = 0; i < changes.size(); ++i) {
            out.push_back(changes[i]);
            if (module || changes[i].second != STATE_STATIC) continue;
            const int64_t back = changes[i].first + blip;
            // With a blip of 5, a static at 100 returns to steady at 105 if the next change is at
            // 120 or there is none. If the next is at 103 or exactly 105, that change ends the
            // blip and no point is added.
            if (i + 1 == changes.size() || changes[i + 1].first > back) out.push_back({back, STATE_STEADY});
        }
        return out;
    }
};

// The lanes of a state CSV, and where its run ended: its `end` row, else
// a little past the last row.
std::vector<Lane> read_lanes(const std::string& path, int64_t& end) {
    // The header must match exactly, field for field. The first bad row stops the reading with its
    // path and line, so the plot gets either all the lanes or none.
    const std::vector<CsvRecord> records = csv_records(read_input_text(path, size_t{1} << 30));
    if (records.empty() || records[0].fields != std::vector<std::string>{"sample", "module", "pin", "what"})
        throw UsageError(path + ": not a state CSV (its first line is sample,module,pin,what)");
    std::vector<Lane> lanes;
    // Finds a lane's place by kind and name. The prefix keeps a module called "a.b" apart from pin
    // "b" of module "a", whose lanes would otherwise share a key.
    std::map<std::string, size_t> index;
    // Finds or adds a lane. The reference is good until the next call, which may grow the vector
    // and move the lanes, so use it at once and do not keep it.
    auto lane = [&](const std::string& name, bool module) -> Lane& {
        const std::string key = (module ? "m:" : "p:") + name;
        auto found = index.find(key);
        if (found == index.end()) {
            found = index.emplace(key, lanes.size()).first;
            lanes.push_back({name, module, {}});
            if (module) lanes.back().changes.push_back({0, 1});  // awake from the start
        }
        return lanes[found->second];
    };
    int64_t last = 0;
    std::optional<int64_t> ended;
    for (size_t r = 1; r < records.size(); ++r) {
        const std::vector<std::string>& f = records[r].fields;
        const std::string place = path + ":" + std::to_string(records[r].line) + ": ";
        // Only digits pass, so signs and spaces are refused, and at most 18 of them: the largest
        // such number is below 2^63, so stoll cannot overflow.
        if (f.size() != 4 || f[0].empty() || f[0].find_first_not_of("0123456789") != std::string::npos || f[0].size() > 18)
            throw UsageError(place + "a row is SAMPLE,MODULE,PIN,WHAT");
        if (ended) throw UsageError(place + "a row after the end row");
        const int64_t at = std::stoll(f[0]);
        last = std::max(last, at);
        const std::string& what = f[3];
        if (what == "end" && f[1].empty() && f[2].empty()) {
            ended = at;
            continue;
        }
        if (f[1].empty()) throw UsageError(place + "a row names its module");
        lane(f[1], true);  // every module has its lane, in the order it first appears
        if (what == "sleep" || what == "wake") {
            lane(f[1], true).add(at, what == "wake" ? 1 : 0);
        } else {
            const std::optional<state_type> state = state_named(what);
            if (!state || f[2].empty())
                throw UsageError(place + "WHAT is steady, static, streaming (with a pin), sleep, wake, or end (alone)");
            lane(f[1] + "." + f[2], false).add(at, *state);
        }
    }
    // A file with just a header and an end row stops here. The plot relies on at least one lane,
    // as it counts down from n - 1 in an unsigned type.
    if (lanes.empty()) throw UsageError(path + ": no rows to draw");
    // Without an end row the axis runs about a twentieth past the last row: 1000 gives 1000 + 50 +
    // 1 = 1051. The lower bounds keep the axis from having no width when everything happened at
    // sample 0.
    end = ended ? std::max<int64_t>(*ended, 1) : std::max<int64_t>(last + last / 20 + 1, 2);
    return lanes;
}

}  // namespace

int PatchCommand::plot(std::ostream& out, std::ostream& err) const {
    return run_job(err, [&] {
        const render::Picture picture = render::parse_picture(size, output);
        int64_t end = 0;
        const std::vector<Lane> lanes = read_lanes(file, end);
        // Lanes from the top down; each one's levels within its own band.
        std::ostringstream s;
        const size_t n = lanes.size();
        std::string tics;
        size_t widest = 0;
        for (size_t k = 0; k < n; ++k) {
            const Lane& lane = lanes[k];
            // Each lane has a band 3 high, the first at the top: of three lanes, lane 0 starts at
            // 6. Levels reach 2 at most, as a module's 1 is doubled and a pin's state goes up to
            // 2, which leaves a gap of 1 between bands.
            const double base = static_cast<double>(n - 1 - k) * 3.0;
            s << "$lane" << k << " << EOD\n";
            // The blip is a 200th of the time axis, so that it can be seen at any length: 240
            // samples of 48000, and at least 1 in a very short run.
            const auto steps = lane.steps(std::max<int64_t>(1, end / 200));
            int level = steps.empty() ? 0 : steps.front().second;
            for (const auto& [at, next] : steps) {
                // Two points at the same sample, the old level and then the new one, draw an
                // upright step; a single point would give a slope from the change before.
                s << at << " " << base + level * (lane.module ? 2.0 : 1.0) << "\n";
                level = next;
                s << at << " " << base + level * (lane.module ? 2.0 : 1.0) << "\n";
            }
            s << end << " " << base + level * (lane.module ? 2.0 : 1.0) << "\nEOD\n";
            // The label sits at the middle of the lane's levels, 1 above its base.
            tics += (k ? ", " : "") + render::gnuplot_quoted(lane.name) + " " + std::to_string(base + 1.0);
            widest = std::max(widest, lane.name.size());
        }
        const std::string terminal = picture.svg ? "svg" : "pngcairo";
        render::draw_picture("gnuplot", output, picture.svg, [&](const std::string& partial, const std::string& script) {
            std::ostringstream g;
            // The data blocks must come before the plot command that names them.
            g << s.str();
            g << "set terminal " << terminal << " size " << picture.width << "," << picture.height
              << " enhanced font \"sans,10\"\n";
            g << "set output " << render::gnuplot_quoted(partial) << "\n";
            g << "set title \"modules (green): awake high, asleep low; inputs (red): steady low, static a blip, "
                 "streaming high\" noenhanced\n";
            // The top lane reaches 3(n - 1) + 2, so the upper end of 3n leaves it 1 clear: with
            // three lanes, 8 under 9.
            g << "set xlabel \"sample\"\nset xrange [0:" << end << "]\nset yrange [-0.5:" << n * 3.0 << "]\n";
            // The left margin is set from the longest name, with 3 characters to spare, but stops
            // at 60 so that a very long name cannot push the lanes out of the picture.
            g << "set ytics (" << tics << ") noenhanced\nset grid xtics\nunset key\nset lmargin " << std::min<size_t>(widest + 3, 60) << "\n";
            g << "plot ";
            for (size_t k = 0; k < n; ++k)
                g << (k ? ", " : "") << "$lane" << k << " using 1:2 with lines linewidth 2 linecolor "
                  << (lanes[k].module ? "rgb \"#2ca02c\"" : "rgb \"#d62728\"");
            // An empty "set output" makes gnuplot close the picture, so it is complete on disk.
            g << "\nset output\n";
            write_file(script, g.str());
            return std::vector<std::string>{"gnuplot", script};
        });
        out << output << "\n";
        return kExitSuccess;
    });
}

namespace {

// A source as the patch file gives it: "0.5", "sine:220", "in.wav:2".
std::string source_text(const render::SourceSpec& spec) {
    switch (spec.kind) {
    case render::SourceSpec::constant: return show_number(spec.value);
    case render::SourceSpec::sine: return "sine:" + show_number(spec.value);
    case render::SourceSpec::noise: return "noise";
    case render::SourceSpec::silence: return "silence";
    case render::SourceSpec::ramp: return "ramp:" + show_number(spec.value) + ":" + show_number(spec.end);
    case render::SourceSpec::file: break;
    }
    // With no slash in the path find_last_of gives npos, and adding 1 wraps to 0, which keeps the
    // whole name.
    const std::string name = spec.path.substr(spec.path.find_last_of("/\\") + 1);
    return spec.channel > 0 ? name + ":" + std::to_string(spec.channel) : name;
}

// A text inside a Graphviz label that is no record: quotes and backslashes escaped.
std::string label_text(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c == '\n' ? ' ' : c;
    }
    return out;
}

// What feeds an input no connection feeds, as a label: "0.25", or a line
// per source ("sine:220 from 24000") for sources that change.
std::string feed_label(const InputFeed& feed) {
    if (feed.sources.size() == 1) return label_text(source_text(feed.sources[0].spec));
    std::string text;
    // The line break between sources is joined on after label_text has done its escaping, so
    // Graphviz still sees it as a break. A single source, handled above, shows no start.
    for (const TimedSource& part : feed.sources)
        text += (text.empty() ? "" : "\\n") + label_text(source_text(part.spec) + " from " + std::to_string(part.from));
    return text;
}

// The picture shows this many modules at most, in run order; a note says how many more there are.
constexpr int kMostModulesDrawn = 120;

}  // namespace

// Runs the whole patch first and then writes the graph from what the runner still holds: run
// order, tallies and the final state of each connection. The runner must therefore live until the
// graph text is complete.
int PatchCommand::draw(std::ostream& out, std::ostream& err) const {
    return run_job(err, [&] {
        const render::Picture picture = render::parse_picture(size, output);
        check_output_target(output);  // before anything runs
        check_writable(output);
        const PatchFile patch = read_patch_file(file);
        PatchRunner runner(patch, plan);
        // The blocks of sound are dropped; the run is needed for its states and tallies.
        runner.run([](int64_t, int32_t) {});
        const int modules = runner.patch().modules();
        std::vector<bool> drawn(static_cast<size_t>(modules), false);
        // order() lists module numbers by run position, while drawn is indexed by module number,
        // so the test below works for any pin's module.
        for (int k = 0; k < modules && k < kMostModulesDrawn; ++k) drawn[static_cast<size_t>(runner.patch().order()[static_cast<size_t>(k)])] = true;
        auto shown = [&](int m) { return drawn[static_cast<size_t>(m)]; };

        std::ostringstream dot;
        dot << "digraph patch {\n  rankdir=LR;\n  node [shape=record, fontname=\"sans\", fontsize=10];\n"
            << "  edge [penwidth=2];\n";
        // Graphviz takes the size in inches, so pixels are divided by the 96 dots per inch set
        // beside it: 1000 pixels become about 10.42 inches.
        if (picture.width > 0 && picture.height > 0)
            dot << "  size=\"" << picture.width / 96.0 << "," << picture.height / 96.0 << "\";\n  dpi=96;\n";
        // Looks up set values by module and slot. If a pin is set more than once, the last setting
        // is the one shown.
        std::map<std::pair<int, int32_t>, double> fixed;
        for (const ValueSetting& v : patch.values) fixed[{v.pin.module, v.pin.slot}] = v.value;
        for (int m = 0; m < modules; ++m) {
            if (!shown(m)) continue;
            const Ports& ports = patch.ports[static_cast<size_t>(m)];
            std::string inputs, outputs, values;
            for (const Port& port : ports.all()) {
                if (port.kind == SESlotRole::unbound) continue;
                const std::string full = patch.pin_name({m, port.slot});
                const std::string name = full.substr(patch.spec.modules[static_cast<size_t>(m)].id.size() + 1);
                const auto value = fixed.find({m, port.slot});
                // Control inputs are listed as text in the middle of the box and get no port, so
                // no edge can end on them.
                if (port.kind == SESlotRole::control_input) {
                    values += (values.empty() ? "" : "\\n") + record_text(name) + " = " +
                              (value != fixed.end() ? show_number(value->second) : std::string("default"));
                    continue;
                }
                if (port.kind == SESlotRole::value_output) continue;
                std::string& side = port.input() ? inputs : outputs;
                // The <p3> in front of a name is the port that the edges below address as m0:p3,
                // so both must build it from the slot in the same way.
                side += (side.empty() ? "" : "|") + ("<p" + std::to_string(port.slot) + "> " + record_text(name));
            }
            const ModuleTally tally = runner.tally(m);
            char slept[96] = "";
            if (tally.samples_asleep > 0)
                std::snprintf(slept, sizeof slept, "\\nasleep %.3f s of the run",
                              static_cast<double>(tally.samples_asleep) / runner.rate());
            const std::string title = record_text(patch.spec.modules[static_cast<size_t>(m)].id) + "\\n" +
                                      record_text(module_name(patch, m)) + slept;
            // In a left-to-right graph the outer braces set the parts side by side and the inner
            // ones stack the pins: inputs on the left, title and values in the middle, outputs on
            // the right. A dashed box is a module that slept at some time in the run.
            dot << "  m" << m << " [label=\"{{" << inputs << "}|" << title << (values.empty() ? "" : "|" + values) << "|{"
                << outputs << "}}\"" << (tally.samples_asleep > 0 ? ", style=dashed" : "") << "];\n";
        }
        // What feeds the inputs no connection feeds: a source or a held value.
        for (size_t f = 0; f < patch.feeds.size(); ++f) {
            const InputFeed& feed = patch.feeds[f];
            // Graphviz makes a node for any name an edge mentions, so an edge to a module left out
            // would bring it back as an empty box. The loops below skip such edges for the same
            // reason.
            if (!shown(feed.pin.module)) continue;
            dot << "  s" << f << " [shape=plaintext, label=\"" << feed_label(feed)
                << (feed.given ? "" : " (default)") << "\"];\n"
                << "  s" << f << " -> m" << feed.pin.module << ":p" << feed.pin.slot << " [penwidth=1, color=\"#7f7f7f\"];\n";
        }
        for (const PatchConnection& c : patch.spec.connections) {
            if (!shown(c.from.module) || !shown(c.to.module)) continue;
            // The state as the run left it, so a connection that streamed earlier and then went
            // quiet is coloured by its last state.
            const state_type state = runner.connection_state(c);
            dot << "  m" << c.from.module << ":p" << c.from.slot << " -> m" << c.to.module << ":p" << c.to.slot
                << " [color=\"" << state_colour(state) << "\", label=\"" << state_name(state) << "\", fontsize=9];\n";
        }
        // The outputs the run writes, as channels of the sound.
        for (size_t k = 0; k < patch.outputs.size(); ++k) {
            const PatchPin& pin = patch.outputs[k];
            if (!shown(pin.module)) continue;
            dot << "  o" << k << " [shape=plaintext, label=\"channel " << k + 1 << "\"];\n"
                << "  m" << pin.module << ":p" << pin.slot << " -> o" << k << " [penwidth=1, color=\"#7f7f7f\"];\n";
        }
        if (modules > kMostModulesDrawn)
            dot << "  more [shape=note, label=\"" << modules - kMostModulesDrawn << " more modules (of " << modules
                << ") not drawn: the first " << kMostModulesDrawn << " in run order are\"];\n";
        dot << "}\n";
        render::draw_picture("dot", output, picture.svg, [&](const std::string& partial, const std::string& script) {
            // The script is written inside the callback, since draw_picture chooses its path and
            // that of the partial picture; the returned words are the command line for dot.
            write_file(script, dot.str());
            return std::vector<std::string>{"dot", picture.svg ? "-Tsvg" : "-Tpng", script, "-o", partial};
        });
        out << output << "\n";
        return kExitSuccess;
    });
}

}  // namespace sehost::patch
