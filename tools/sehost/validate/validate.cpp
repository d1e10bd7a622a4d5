#include "validate.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>

#include "checks.h"
#include "platform.h"
#include "plugin_file.h"

namespace sehost::validate {
namespace {

struct Outcome {
    std::string name;
    std::string status = "fail";  // pass, fail, skipped
    double seconds = 0;
    std::string reason;
    std::vector<std::string> info;
    std::vector<std::string> trace;
};

bool listed(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& n : names)
        if (n == name) return true;
    return false;
}

// In a child: where its report goes, and the trace of the check it runs,
// written there should the plug-in crash the process.
std::string crash_report_file;
const TraceRing* crash_trace = nullptr;

void write_trace_on_crash() {
    if (crash_trace == nullptr) return;
    if (FILE* file = std::fopen(crash_report_file.c_str(), "w")) {
        for (const std::string& line : crash_trace->lines()) std::fprintf(file, "trace %s\n", line.c_str());
        std::fclose(file);
    }
}

// Runs one check here, in this process.
Outcome run_here(const std::string& path, const Check& check, uint32_t seed) {
    Outcome outcome;
    outcome.name = check.name;
    CheckContext context;
    crash_trace = &context.trace;
    context.path = path;
    context.random.seed(seed);
    const auto start = std::chrono::steady_clock::now();
    try {
        std::unique_ptr<PluginLibrary> library = PluginLibrary::load(path);
        context.entries = &library->entries();
        check.run(context);
        outcome.status = "pass";
    } catch (const CheckFailure& failure) {
        outcome.reason = failure.what();
    } catch (const std::exception& error) {
        outcome.reason = error.what();
    }
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    crash_trace = nullptr;
    outcome.info = context.info;
    outcome.trace = context.trace.lines();
    return outcome;
}

// The child's report: one field per line, "key text".
void write_report(const std::string& file, const Outcome& o) {
    std::ofstream out(file, std::ios::trunc);
    out << "status " << o.status << "\nseconds " << o.seconds << "\nreason " << o.reason << "\n";
    for (const std::string& line : o.info) out << "info " << line << "\n";
    for (const std::string& line : o.trace) out << "trace " << line << "\n";
}

bool read_report(const std::string& file, Outcome& o) {
    std::ifstream in(file);
    if (!in) return false;
    bool complete = false;
    for (std::string line; std::getline(in, line);) {
        const size_t space = line.find(' ');
        const std::string key = line.substr(0, space), text = space == std::string::npos ? "" : line.substr(space + 1);
        if (key == "status") o.status = text, complete = true;
        else if (key == "seconds") o.seconds = std::atof(text.c_str());
        else if (key == "reason") o.reason = text;
        else if (key == "info") o.info.push_back(text);
        else if (key == "trace") o.trace.push_back(text);
    }
    return complete;
}

// In a sanitizer build, a sanitizer's report ends the child with an abort
// (not a plain exit), so that the child's crash hook still writes its trace.
void sanitizers_abort_in_children() {
#if !defined(_WIN32)
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        const char* now = std::getenv(name);
        std::string value = now != nullptr ? now : "";
        if (value.find("abort_on_error") == std::string::npos)
            setenv(name, (value + (value.empty() ? "" : ":") + "abort_on_error=1").c_str(), 1);
    }
#endif
}

// Runs one check in a child process: a crash, an abort, a trap or a hang is that check's failure.
Outcome run_isolated(const Options& options, const std::string& path, const Check& check) {
    sanitizers_abort_in_children();
    const std::string report = temporary_file(".report");
    std::remove(report.c_str());
    const auto start = std::chrono::steady_clock::now();
    const ChildResult child = run_child({own_executable(), "validate", path, "--only", check.name, "--in-process",
                                         "--seed", std::to_string(options.seed), "--report", report},
                                        options.timeout);
    Outcome outcome;
    outcome.name = check.name;
    const bool reported = read_report(report, outcome);
    std::remove(report.c_str());
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!child.started) {
        outcome.status = "fail";
        outcome.reason = "could not start a child process for the check";
    } else if (child.timed_out) {
        outcome.status = "fail";
        outcome.reason = "the check hung: " + child.ending;
    } else if (!reported) {
        outcome.status = "fail";
        outcome.reason = "the plug-in crashed the host during this check: " + child.ending;
    } else if (!(child.exited && (child.exit_code == 0 || child.exit_code == 1)) && outcome.status != "fail") {
        outcome.status = "fail";
        outcome.reason = "the check passed, but its process then ended with " + child.ending +
                         " (a sanitizer's report at exit, such as a leak?)";
    }
    return outcome;
}

std::string json_text(const std::string& text) {
    std::string out = "\"";
    for (unsigned char ch : text) {
        switch (ch) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        default:
            if (ch < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", ch);
                out += escaped;
            } else {
                out += static_cast<char>(ch);
            }
        }
    }
    return out + "\"";
}

std::string json_list(const std::vector<std::string>& lines) {
    std::string out = "[";
    for (size_t i = 0; i < lines.size(); ++i) out += (i ? ", " : "") + json_text(lines[i]);
    return out + "]";
}

struct FileResult {
    std::string path;
    std::string error;  // the file could not be validated at all
    std::vector<Outcome> outcomes;
    bool ok() const {
        if (!error.empty()) return false;
        for (const Outcome& o : outcomes)
            if (o.status == "fail") return false;
        return true;
    }
};

void write_json(std::ostream& out, const std::vector<FileResult>& files, uint32_t seed) {
    bool all_ok = true;
    for (const FileResult& f : files) all_ok = all_ok && f.ok();
    out << "{\n  \"format\": \"sehost-validate-1\",\n  \"seed\": " << seed << ",\n  \"ok\": " << (all_ok ? "true" : "false")
        << ",\n  \"plugins\": [";
    for (size_t i = 0; i < files.size(); ++i) {
        const FileResult& f = files[i];
        out << (i ? "," : "") << "\n    {\"file\": " << json_text(f.path) << ", \"ok\": " << (f.ok() ? "true" : "false")
            << ", \"error\": " << (f.error.empty() ? "null" : json_text(f.error)) << ", \"checks\": [";
        for (size_t k = 0; k < f.outcomes.size(); ++k) {
            const Outcome& o = f.outcomes[k];
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.3f", o.seconds);
            out << (k ? "," : "") << "\n      {\"name\": " << json_text(o.name) << ", \"status\": " << json_text(o.status)
                << ", \"seconds\": " << seconds << ", \"reason\": " << json_text(o.reason)
                << ", \"info\": " << json_list(o.info) << ", \"trace\": " << json_list(o.trace) << "}";
        }
        out << "\n    ]}";
    }
    out << "\n  ]\n}\n";
}

}  // namespace

int run(const Options& options, std::ostream& out, std::ostream& err) {
    std::vector<const Check*> selected;
    for (const std::string& name : options.only) {
        bool known = false;
        for (const Check& check : all_checks()) known = known || name == check.name;
        if (!known) {
            err << "sehost: no check named \"" << name << "\" (sehost validate --list names them)\n";
            return 2;
        }
    }
    for (const Check& check : all_checks())
        if ((options.only.empty() || listed(options.only, check.name)) && !listed(options.skip, check.name))
            selected.push_back(&check);

    if (options.list) {
        for (const Check& check : all_checks()) {
            char line[256];
            std::snprintf(line, sizeof line, "%-22s %s\n", check.name, check.description);
            out << line;
        }
        return 0;
    }

    // A child runs exactly one check and reports it in a file.
    if (!options.report.empty()) {
        if (selected.size() != 1 || options.plugins.size() != 1) return 2;
        crash_report_file = options.report;
        set_crash_hook(write_trace_on_crash);
        const Outcome outcome = run_here(options.plugins[0], *selected[0], options.seed);
        write_report(options.report, outcome);
        return outcome.status == "fail" ? 1 : 0;
    }

    const bool colour = stdout_is_terminal() && options.json != "-";
    auto paint = [&](const std::string& status) {
        const std::string word = status == "pass" ? "pass" : status == "fail" ? "FAIL" : "skip";
        if (!colour) return word;
        return std::string(status == "pass" ? "\033[32m" : status == "fail" ? "\033[31m" : "\033[33m") + word + "\033[0m";
    };
    std::ostream& report = options.json == "-" ? err : out;

    std::vector<FileResult> files;
    for (const std::string& path : options.plugins) {
        FileResult result;
        result.path = path;
        report << path << "\n";
        try {
            check_plugin_file(path);
        } catch (const std::exception& error) {
            result.error = error.what();
            report << "  sehost: " << result.error << "\n";
            files.push_back(result);
            continue;
        }
        for (const Check& check : all_checks()) {
            const bool chosen = std::find(selected.begin(), selected.end(), &check) != selected.end();
            Outcome outcome;
            if (!chosen) {
                outcome.name = check.name;
                outcome.status = "skipped";
            } else {
                outcome = options.in_process ? run_here(path, check, options.seed) : run_isolated(options, path, check);
            }
            if (!options.only_failed || outcome.status == "fail") {
                char line[160];
                std::snprintf(line, sizeof line, "  %-22s %7.2f s", check.name, outcome.seconds);
                report << "  " << paint(outcome.status) << line;
                if (outcome.status == "pass" && check.informational && !outcome.info.empty()) report << "  " << outcome.info[0];
                report << "\n";
            }
            result.outcomes.push_back(outcome);
        }
        int passed = 0, failed = 0, skipped = 0;
        for (const Outcome& o : result.outcomes) (o.status == "pass" ? passed : o.status == "fail" ? failed : skipped)++;
        report << "  " << passed << " passed, " << failed << " failed, " << skipped << " skipped\n";
        for (const Outcome& o : result.outcomes) {
            if (o.status != "fail") continue;
            report << "  " << o.name << ": " << o.reason << "\n";
            if (options.trace)
                for (const std::string& line : o.trace) report << "      " << line << "\n";
        }
        files.push_back(result);
    }

    if (options.json == "-") {
        write_json(out, files, options.seed);
    } else if (!options.json.empty()) {
        std::ofstream file(options.json, std::ios::trunc);
        write_json(file, files, options.seed);
        if (!file) {
            err << "sehost: " << options.json << ": cannot write\n";
            return 1;
        }
    }
    for (const FileResult& f : files)
        if (!f.ok()) return 1;
    return 0;
}

}  // namespace sehost::validate
