#include "render_command.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <ostream>
#include <vector>

#include "common/exit_status.h"
#include "common/run_job.h"
#include "sound_writer.h"

namespace sehost::render {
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
    return render;
}

int RenderCommand::run(std::ostream& out, std::ostream& err) const {
    return run_job(err, [&] {
        SoundWriter::check(output, format);  // a wrong name or format is refused before the plug-in loads
        std::unique_ptr<PluginLibrary> library = PluginLibrary::load(plugin);
        auto renderer = std::make_unique<Renderer>(*library, plan);
        // Every output of every instance: output by output, each with one channel per instance.
        const int instances = renderer->channels(), outputs = renderer->outputs(), channels = instances * outputs;
        SoundWriter sound(output, format, channels, renderer->rate(), renderer->frames());
        for (const std::string& note : renderer->notes()) err << "sehost: " << note << "\n";
        std::vector<const float*> samples(static_cast<size_t>(channels));
        renderer->run([&](int64_t, int32_t frames) {
            for (int c = 0; c < channels; ++c) samples[static_cast<size_t>(c)] = renderer->output(c % instances, c / instances);
            sound.write(samples.data(), frames);
        });
        std::string layout;
        for (int k = 0; outputs > 1 && k < outputs; ++k)
            layout += (k ? ", " : "") + std::string("channel") + (instances > 1 ? "s " : " ") +
                      std::to_string(k * instances + 1) +
                      (instances > 1 ? "-" + std::to_string((k + 1) * instances) : "") + " " + renderer->output_name(k);
        // The inputs are closed before the output replaces its target, which may be one of them.
        renderer.reset();
        std::ostream& report = sound.finish(out, err);
        if (!layout.empty()) report << output << ": " << layout << "\n";
        return kExitSuccess;
    });
}

}  // namespace sehost::render
