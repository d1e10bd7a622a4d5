/*
 * Runs the selected checks on each plug-in file, prints the results with a tally and can write
 * them as JSON. run() vets the options, picks the checks and gates each file with the exports
 * check. A check then goes through run_here, or through run_isolated, which has a child process
 * run the validate command for that one check. The child reaches run() too, takes the report
 * branch and writes its Outcome as JSON; the parent reads that back and reconciles it with how the
 * child ended. crash_trace is shared with the crash hook, so it must point at a live trace or be
 * null.
 */
#include "validate.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <ostream>

#include "checks.h"
#include "common/exit_status.h"
#include "common/files.h"
#include "common/interrupt.h"
#include "common/numbers.h"
#include "common/run_job.h"
#include "common/sandbox.h"
#include "common/terminal.h"
#include "common/host_library.h"
#include "status.h"

namespace sehost::validate {
namespace {

using nlohmann::json;

// The result of one check, carried from child to parent by to_json and from_json, whose keys must
// stay in step. The status starts as fail, so an outcome that was not filled in does not count as
// a pass.
struct Outcome {
    std::string name;
    Status status = Status::fail;
    double seconds = 0;
    std::string reason;  // why it failed, crashed, timed out, was skipped or warns
    std::vector<std::string> info;
    std::vector<std::string> trace;
};

json to_json(const Outcome& o) {
    return {{"name", o.name},     {"status", status_name(o.status)}, {"seconds", o.seconds},
            {"reason", o.reason}, {"info", o.info},                  {"trace", o.trace}};
}

// Missing keys take defaults, and a missing or unknown status word counts as fail, so an
// incomplete report cannot pass.
Outcome from_json(const json& j) {
    Outcome o;
    o.name = j.value("name", "");
    if (!status_from_name(j.value("status", ""), o.status)) o.status = Status::fail;
    o.seconds = j.value("seconds", 0.0);
    o.reason = j.value("reason", "");
    o.info = j.value("info", std::vector<std::string>{});
    o.trace = j.value("trace", std::vector<std::string>{});
    return o;
}

bool listed(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// In a sandbox: the trace of the check it runs, written out should the plug-in crash the process.
const TraceRing* crash_trace = nullptr;
// Passes the lines of the running check's trace to the emitter one at a time; while no check is
// running the pointer is null and nothing is emitted.
void crash_trace_lines(LineEmitter emit, void* context) {
    if (crash_trace != nullptr) crash_trace->each_line([&](const char* line, size_t length) { emit(line, length, context); });
}

// Runs one check here, in this process.
Outcome run_here(const std::string& path, const Check& check, uint32_t seed) {
    Outcome outcome;
    outcome.name = check.name;
    CheckContext context;
    // Set before the library is loaded, so that a crash during loading also finds the trace. It
    // points into this stack frame and therefore has to be cleared before the function returns.
    crash_trace = &context.trace;
    context.path = path;
    context.random.seed(seed);
    const auto start = std::chrono::steady_clock::now();
    try {
        // The library object lives only inside the try block, so it is destroyed before the time
        // is taken and while crash_trace is still set: time spent or a crash met in unloading
        // belongs to this check.
        std::unique_ptr<PluginLibrary> library = PluginLibrary::load(path);
        context.entries = &library->entries();
        check.run(context);
        outcome.status = context.warnings.empty() ? Status::pass : Status::warning;
        if (!context.warnings.empty()) outcome.reason = context.warnings.front();
    } catch (const CheckSkipped& skipped) {
        // This handler stands ahead of the one for std::exception, so that a skip is not recorded
        // as a failure.
        outcome.status = Status::skipped;
        outcome.reason = skipped.what();
    } catch (const std::exception& error) {
        outcome.status = Status::fail;
        outcome.reason = error.what();
    }
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    crash_trace = nullptr;
    outcome.info = context.info;
    outcome.trace = context.trace.lines();
    return outcome;
}

// A sanitizer's one-line reason among what a crashed child printed, if any.
std::string sanitizer_reason(const std::string& said) {
    // SUMMARY is preferred and ERROR is the fallback, wherever each stands in the text.
    for (const char* mark : {"SUMMARY: ", "ERROR: "}) {
        const size_t at = said.find(mark);
        // Takes the text from the mark up to the next semicolon: in "SUMMARY: leak; more" the mark
        // is 9 long and the semicolon at 13, which leaves the 4 characters "leak". Without a
        // semicolon the length wraps to a huge value and substr stops at the end of the string.
        if (at != std::string::npos) return said.substr(at + std::strlen(mark), said.find(';', at) - at - std::strlen(mark));
    }
    return "";
}

// In a sanitizer build, a sanitizer's report ends the child with an abort
// (not a plain exit), so that the child's crash hook still writes its trace.
void sanitizers_abort_in_children() {
#if !defined(_WIN32)
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        const char* now = std::getenv(name);
        std::string value = now != nullptr ? now : "";
        // Appends to what the user has set, so "detect_leaks=0" becomes
        // "detect_leaks=0:abort_on_error=1". A value that already mentions abort_on_error is kept
        // as it is, which also makes repeated calls harmless.
        if (value.find("abort_on_error") == std::string::npos)
            setenv(name, (value + (value.empty() ? "" : ":") + "abort_on_error=1").c_str(), 1);
    }
#endif
}

// Runs one check in a sandbox: a crash, an abort, a trap or a hang is that check's outcome.
Outcome run_isolated(const ValidateCommand& command, const std::string& path, const Check& check) {
    // Changes this process's own environment, so it has to come before the child is started.
    sanitizers_abort_in_children();
    const auto start = std::chrono::steady_clock::now();
    // The child gets the same seed, so its random inputs match those of an in-process run. The
    // time limit is enforced from this side and is not passed on.
    const SandboxResult result = run_sandboxed(
        {"validate", path, "--only", check.name, "--in-process", "--seed", std::to_string(command.seed)},
        command.timeout);
    stop_if_interrupted();
    Outcome outcome = result.reported ? from_json(result.report) : Outcome{};
    outcome.name = check.name;
    // Replaces the child's own measurement with the time seen from here, which includes starting
    // and ending the process.
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string sanitizer = sanitizer_reason(result.said);
    // The order of these cases matters: a child that never started or ran out of time may also
    // have no report, and must not be called a crash.
    if (!result.child.started) {
        outcome.status = Status::fail;
        outcome.reason = "could not start a child process for the check";
    } else if (result.child.timed_out) {
        outcome.status = Status::timed_out;
        outcome.reason = "the check did not end: " + result.child.ending;
    } else if (!result.reported) {
        outcome.status = Status::crashed;
        outcome.reason = "the plug-in crashed the host during this check: " + result.child.ending +
                         (sanitizer.empty() ? "" : " (" + sanitizer + ")");
        // Even without a finished outcome there may be a JSON record holding the trace; it is used
        // only if it is an object, since value() throws on other types.
        if (result.report.is_object()) outcome.trace = result.report.value("trace", std::vector<std::string>{});
    } else if (!(result.child.exited && (result.child.exit_code == 0 || result.child.exit_code == 1)) &&
               !is_failure(outcome.status)) {
        // A sanitizer's report at exit (a leak, say) is the plug-in breaking a rule, not a crash.
        outcome.status = sanitizer.empty() ? Status::crashed : Status::fail;
        // Reached only when the reported status was no failure but the child ended some other way
        // than with exit code 0 or 1. A failure the check itself reported keeps its more precise
        // reason.
        outcome.reason = "the check passed, but its process then ended with " + result.child.ending +
                         (sanitizer.empty() ? "" : " (" + sanitizer + ")");
    }
    return outcome;
}

struct FileResult {
    std::string path;
    std::string error;  // the file could not be validated at all
    std::vector<Outcome> outcomes;
    // Warnings and skips do not spoil a file; an error does, even with no outcomes recorded.
    bool ok() const {
        if (!error.empty()) return false;
        for (const Outcome& o : outcomes)
            if (is_failure(o.status)) return false;
        return true;
    }
};

// Builds the report for all files. A file that was turned away before its checks has "ok" false,
// its error as text and an empty "checks" array; otherwise "error" is null.
json report_json(const std::vector<FileResult>& files, uint32_t seed) {
    json plugins = json::array();
    bool all_ok = true;
    for (const FileResult& f : files) {
        json checks = json::array();
        for (const Outcome& o : f.outcomes) checks.push_back(to_json(o));
        plugins.push_back({{"file", f.path}, {"ok", f.ok()}, {"error", f.error.empty() ? json(nullptr) : json(f.error)},
                           {"checks", checks}});
        all_ok = all_ok && f.ok();
    }
    return {{"format", "sehost-validate-2"}, {"seed", seed}, {"ok", all_ok}, {"plugins", plugins}};
}

const char* rule_name(Rule rule) {
    switch (rule) {
    case Rule::format: return "format";
    case Rule::convention: return "convention";
    default: return "report";
    }
}

// Refuses a misspelt name instead of letting it select or skip nothing unnoticed; the message
// carries the option it came from.
void check_names(const std::vector<std::string>& names, const char* option) {
    for (const std::string& name : names) {
        bool known = false;
        for (const Check& check : all_checks()) known = known || name == check.name;
        if (!known) throw UsageError(std::string(option) + ": no check named \"" + name + "\" (sehost validate --list names them)");
    }
}

}  // namespace

// CLI11 keeps references to the members bound here, so this object must stay alive and in place
// until parsing is done. Inside the member functions, json means the option string and hides the
// nlohmann type.
CLI::App* ValidateCommand::add_to(CLI::App& app) {
    CLI::App* validate = app.add_subcommand("validate", "check plug-ins against the rules of the format, each check in a child process");
    validate->add_option("plugins", plugins, "plug-in files");
    validate->add_flag("--list", list, "list the checks with a line each, and stop");
    // One value per --only or --skip (comma-separated names): a plug-in after them is no check name.
    validate->add_option("--only", only, "run only these checks (names, comma-separated)")->delimiter(',')->allow_extra_args(false);
    validate->add_option("--skip", skip, "leave these checks out (names, comma-separated)")->delimiter(',')->allow_extra_args(false);
    validate->add_flag("--only-failed", only_failed, "list only the checks that failed, crashed or timed out");
    validate->add_option("--json", json, "write the results as JSON to a file, or - for standard output");
    validate->add_flag("--trace", trace, "show the last host requests and events of each failed check");
    validate->add_option("--seed", seed, "seed of the random inputs and block sizes");
    validate->add_option("--timeout", timeout, "seconds a check may take before it counts as hung (above 0, up to 86400)");
    validate->add_flag("--in-process", in_process, "run every check in this process (for debuggers)");
    // An empty group name keeps the option out of the help text.
    validate->add_option("--report", report, "")->group("");  // a sandboxed check's report file
    return validate;
}

// Usage errors are thrown and left to run_job, which wraps the whole body. Option values are
// vetted first, even when --list is all that was asked for.
int ValidateCommand::run(std::ostream& out, std::ostream& err) const {
    return run_job(err, [&]() -> int {
        check_names(only, "--only");
        check_names(skip, "--skip");
        check_bounds("--timeout", timeout, 0.001, 86400);
        if (list) {
            for (const Check& check : all_checks()) {
                char line[256];
                std::snprintf(line, sizeof line, "%-22s %-11s %s\n", check.name, rule_name(check.rule), check.description);
                out << line;
            }
            return kExitSuccess;
        }
        if (plugins.empty()) throw UsageError("validate needs at least one plug-in file");
        std::vector<const Check*> selected;
        const Check* exports = nullptr;
        for (const Check& check : all_checks()) {
            // --skip wins over --only: a name given to both is left out.
            if ((only.empty() || listed(only, check.name)) && !listed(skip, check.name)) selected.push_back(&check);
            // Looked up whatever the selection, because it gates each file below. It is
            // dereferenced there without a test, so all_checks() must keep a check of this name.
            if (std::string(check.name) == "exports") exports = &check;
        }
        if (selected.empty()) throw UsageError("--only and --skip leave no check to run");

        // In a sandbox: exactly one check, reported as JSON.
        if (!report.empty()) {
            if (selected.size() != 1 || plugins.size() != 1) throw UsageError("a report is for one check of one file");
            // The crash record has to be ready before any plug-in code runs, which begins when
            // run_here loads the library.
            prepare_crash_record(report, crash_trace_lines);
            const Outcome outcome = run_here(plugins[0], *selected[0], seed);
            write_report(report, to_json(outcome));
            disarm_crash_record();  // a sanitizer's report at exit must not replace the check's
            return is_failure(outcome.status) ? kExitFailure : kExitSuccess;
        }

        // An unwritable --json is refused before any check runs.
        if (!json.empty() && json != "-") check_writable(json);

        // With --json - the listing moves to the error stream, so the terminal test on standard
        // output says nothing about it and colour stays off.
        const bool colour = use_colour(is_terminal(stdout)) && json != "-";
        auto paint = [&](Status status) {
            // Both tables are indexed by the numeric value of Status and must follow the order of
            // its enumerators: timed_out is 5 and gives "HANG".
            static const char* words[] = {"pass", "warn", "skip", "FAIL", "CRASH", "HANG"};
            static const char* colours[] = {"\033[32m", "\033[33m", "\033[33m", "\033[31m", "\033[31m", "\033[31m"};
            const int k = static_cast<int>(status);
            char word[24];
            // Pads before the colour codes are added, as they would otherwise count towards the
            // width and break the columns.
            std::snprintf(word, sizeof word, "%-5s", words[k]);
            return colour ? std::string(colours[k]) + word + "\033[0m" : std::string(word);
        };
        // Keeps standard output pure JSON when the results are written there.
        std::ostream& listing = json == "-" ? err : out;

        std::vector<FileResult> files;
        for (const std::string& path : plugins) {
            FileResult result;
            result.path = path;
            listing << path << "\n";
            try {
                // A file refused here is recorded with its error, and the run goes on with the
                // next one.
                check_plugin_file(path);
            } catch (const std::exception& error) {
                result.error = error.what();
                listing << "  sehost: " << result.error << "\n";
                files.push_back(result);
                continue;
            }
            // A file that is no plug-in of this format is said once, as info says it, not once per check.
            const Outcome loads = in_process ? run_here(path, *exports, seed) : run_isolated(*this, path, *exports);
            // The exports check has run even if it was not selected. When it fails, its reason
            // becomes the file's error and none of the selected checks are run or recorded.
            if (is_failure(loads.status)) {
                result.error = loads.reason;
                listing << "  sehost: " << result.error << "\n";
                files.push_back(result);
                continue;
            }
            for (const Check* check : selected) {
                // Reuses the gate's outcome, so that a selected exports check is not run a second
                // time.
                const Outcome outcome = check == exports ? loads
                                        : in_process    ? run_here(path, *check, seed)
                                                        : run_isolated(*this, path, *check);
                // --only-failed thins out these lines alone; the outcome is stored either way, so
                // the tally and the JSON stay complete.
                if (!only_failed || is_failure(outcome.status)) {
                    char line[160];
                    std::snprintf(line, sizeof line, " %-22s %7.2f s", check->name, outcome.seconds);
                    listing << "  " << paint(outcome.status) << line;
                    // For checks that report rather than judge, the first info line is the result
                    // worth showing beside the name.
                    if (check->rule == Rule::report && !outcome.info.empty()) listing << "  " << outcome.info[0];
                    listing << "\n";
                }
                result.outcomes.push_back(outcome);
            }
            int passed = 0, failed = 0, skipped = 0, warned = 0;
            for (const Outcome& o : result.outcomes) {
                // Each comparison adds 0 or 1. Three passes, one warning, one skip and one crash
                // print as "4 passed, 1 failed, 1 skipped (1 with a warning)".
                passed += o.status == Status::pass;
                warned += o.status == Status::warning;
                skipped += o.status == Status::skipped;
                failed += is_failure(o.status);
            }
            listing << "  " << passed + warned << " passed, " << failed << " failed, " << skipped << " skipped";
            if (warned > 0) listing << " (" << warned << " with a warning)";
            listing << "\n";
            // The reasons follow the tally in a pass of their own, which keeps the table above to
            // one line per check.
            for (const Outcome& o : result.outcomes) {
                if (o.status == Status::pass) continue;
                listing << "  " << o.name << " (" << status_name(o.status) << "): " << o.reason << "\n";
                if (trace && is_failure(o.status))
                    for (const std::string& line : o.trace) listing << "      " << line << "\n";
            }
            files.push_back(result);
        }

        const std::string text = report_json(files, seed).dump(2) + "\n";
        if (json == "-") out << text;
        else if (!json.empty()) write_file(json, text);
        // The exit status is settled only after the JSON is written, so a failing run still leaves
        // its full report.
        for (const FileResult& f : files)
            if (!f.ok()) return kExitFailure;
        return kExitSuccess;
    });
}

}  // namespace sehost::validate
