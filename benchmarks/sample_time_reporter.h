// The console table Google Benchmark prints, plus each benchmark's time per
// sample kept for a closing summary. With repetitions, the median counts.
// runBenchmarks is every benchmark program's main after registering.
#pragma once

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

class SampleTimeReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median) continue;
            const auto items = run.counters.find("items_per_second");
            if (items == run.counters.end() || items->second.value <= 0) continue;
            const std::string name = run.run_name.str();
            if (median || !has_median_.count(name)) ns_per_sample_[name] = 1e9 / items->second.value;
            if (median) has_median_.insert(name);
        }
    }

    // What a program prints after the table (ratios, a comparison); nothing here.
    virtual void printSummary() const {}

    // Whether every one of these times was measured: a summary leaves out a
    // row whose benchmarks a --benchmark_filter left out.
    static bool allRan(std::initializer_list<double> times) {
        for (double t : times)
            if (!(t > 0)) return false;
        return true;
    }

    // Nanoseconds per sample of a benchmark by its full name; 0 when it did not run.
    double ns_per_sample(const std::string& name) const {
        const auto it = ns_per_sample_.find(name);
        return it == ns_per_sample_.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> ns_per_sample_;
    std::set<std::string> has_median_;
};

// Runs the registered benchmarks into `reporter`, then its summary. An
// argument Google Benchmark does not know is refused, not ignored (a
// mistyped --benchmark_filter would otherwise time everything).
inline int runBenchmarks(int argc, char** argv, SampleTimeReporter& reporter) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
