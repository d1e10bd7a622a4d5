#include "render_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <ostream>
#include <vector>

#include "common/exit_status.h"
#include "common/files.h"
#include "common/run_job.h"
#include "common/words.h"
#include "sound_writer.h"

namespace sehost::render {
namespace {

// The value outputs' changes, each at its sample (ValueTrail says which
// sample a change made inside a process call gets): one CSV row per
// change, each output's first value at sample 0, in time order.
class ValueChanges {
public:
    explicit ValueChanges(const std::string& path) : path_(path) {
        if (path != "-") check_writable(path);  // before the render, not after it
    }
    // Takes the rows once the render ran (before the renderer goes).
    void collect(const Renderer& renderer) {
        struct Row {
            ValueTrail::Row row;
            int channel;
        };
        std::vector<Row> rows;
        for (int channel = 0; channel < renderer.channels(); ++channel)
            for (const ValueTrail::Row& row : renderer.value_trail(channel).rows()) rows.push_back({row, channel});
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.row.sample < b.row.sample; });
        for (const Row& r : rows) {
            char number[64];
            std::snprintf(number, sizeof number, ",%.9g\n", r.row.value);
            text_ += std::to_string(r.row.sample) + "," + std::to_string(r.channel + 1) + "," +
                     csv_field(renderer.value_output_name(r.row.output)) + number;
        }
        rows_ = static_cast<int64_t>(rows.size());
    }
    // Writes the rows to the file, or to `out` for "-"; answers the report's line.
    std::string finish(std::ostream& out) {
        if (path_ == "-") out << text_ << std::flush;
        else write_file(path_, text_);
        return (path_ == "-" ? std::string("standard output") : path_) + ": " + counted(rows_, "value change") +
               " (sample,channel,pin,value)";
    }

private:
    std::string path_;
    std::string text_ = "sample,channel,pin,value\n";
    int64_t rows_ = 0;
};

}  // namespace

CLI::App* RenderCommand::add_to(CLI::App& app) {
    CLI::App* render = app.add_subcommand("render", "run a plug-in over sound files, constants and generators into a sound file");
    render->add_option("plugin", plugin, "plug-in file")->required();
    render->add_option("-i,--input", plan.inputs,
                       "PIN=SOURCE: PIN a pin name or slot number; SOURCE a sound file (file.wav, file.wav:2 for one "
                       "channel, - for standard input), a number (held steady), sine:HZ, noise, ramp:START:END or silence")
        ->allow_extra_args(false);
    render->add_option("-o,--output", output,
                       "the output sound file (.wav, .aiff, .au, .caf, .w64, .flac), or - for a WAV on standard output")
        ->required();
    render->add_option("--rate", plan.rate, "sample rate in Hz, 1 to 4194304 (default: the files', else 48000)");
    render->add_option("--block", plan.block, "block size in samples, 1 to 65536 (default 1024)");
    render->add_option("--format", format, "output samples: " + sample_format_names() + " (default float)");
    render->add_option("--seconds", plan.seconds, "length, above 0 and up to 1e6 (default: the longest file; else 1 s)");
    render->add_option("--values", values,
                       "write the value outputs' changes here as CSV, or - for standard output: sample,channel,pin,value "
                       "(a change the module makes at an event, as the chopper's Gate, at its sample; one made inside "
                       "a process call at the start of that call's block or its last event)");
    return render;
}

int RenderCommand::run(std::ostream& out, std::ostream& err) const {
    return run_job(err, [&] {
        SoundWriter::check(output, format);  // a wrong name or format is refused before the plug-in loads
        std::unique_ptr<PluginLibrary> library = PluginLibrary::load(plugin);
        auto renderer = std::make_unique<Renderer>(*library, plan);
        // Every output of every instance: output by output, each with one channel per instance.
        const int instances = renderer->channels(), outputs = renderer->outputs(), channels = instances * outputs;
        if (!values.empty() && renderer->value_outputs() == 0)
            throw UsageError("--values: " + plugin + " has no value output (info lists its pins)");
        if (!values.empty() && values == output)
            throw UsageError(values == "-" ? "-o - and --values - both name standard output; name a file for one"
                                           : "--values names the sound output; name another file");
        std::unique_ptr<ValueChanges> changes;
        if (!values.empty()) changes = std::make_unique<ValueChanges>(values);
        SoundWriter sound(output, format, channels, renderer->rate(), renderer->frames());
        for (const std::string& note : renderer->notes()) err << "sehost: " << note << "\n";
        std::vector<const float*> samples(static_cast<size_t>(channels));
        renderer->run([&](int64_t, int32_t frames) {
            for (int c = 0; c < channels; ++c) samples[static_cast<size_t>(c)] = renderer->output(c % instances, c / instances);
            sound.write(samples.data(), frames);
        });
        if (changes) changes->collect(*renderer);
        std::string layout;
        for (int k = 0; outputs > 1 && k < outputs; ++k)
            layout += (k ? ", " : "") + std::string("channel") + (instances > 1 ? "s " : " ") +
                      std::to_string(k * instances + 1) +
                      (instances > 1 ? "-" + std::to_string((k + 1) * instances) : "") + " " + renderer->output_name(k);
        // The inputs are closed before the output replaces its target, which may be one of them.
        renderer.reset();
        // Standard output carries the sound or the value changes; then the report goes to standard error.
        std::ostream& report = sound.finish(values == "-" ? err : out, err);
        if (!layout.empty()) report << output << ": " << layout << "\n";
        if (changes) report << changes->finish(out) << "\n";
        return kExitSuccess;
    });
}

}  // namespace sehost::render
