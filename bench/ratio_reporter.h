#pragma once
// A console reporter that also prints, after all runs, each figure beside its reference and their
// ratio, so that no benchmark leaves the comparison to the reader.

#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench_support {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // The value of one run (by default its CPU time per iteration, in the run's time unit).
    using Value = std::function<double(const Run&)>;
    struct Pair {
        std::string label;
        std::string figure;    // benchmark name as reported, e.g. "BM_Prepare/20000"
        std::string reference; // the reference's name
        Value value;
        std::string unit;
    };

    explicit RatioReporter(std::vector<Pair> pairs) : m_pairs(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                m_runs.insert_or_assign(run.benchmark_name(), run);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-34s %14s %14s %8s\n", "figure vs reference", "figure", "reference", "ratio");
        for (const Pair& pair : m_pairs) {
            const auto figure = m_runs.find(pair.figure);
            const auto reference = m_runs.find(pair.reference);
            if (figure == m_runs.end() || reference == m_runs.end()) {
                std::printf("%-34s %14s %14s %8s\n", pair.label.c_str(), "-", "-", "-");
                continue;
            }
            const Value value =
                pair.value ? pair.value : [](const Run& run) { return run.GetAdjustedCPUTime(); };
            const double a = value(figure->second);
            const double b = value(reference->second);
            std::printf("%-34s %11.2f %-2s %11.2f %-2s %8.2f\n", pair.label.c_str(), a, pair.unit.c_str(), b,
                        pair.unit.c_str(), b > 0 ? a / b : 0.0);
        }
        std::fflush(stdout);
    }

private:
    std::vector<Pair> m_pairs;
    std::map<std::string, Run> m_runs;
};

} // namespace bench_support
