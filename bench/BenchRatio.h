#pragma once
// What every benchmark program shares: a console reporter that remembers the
// time of each run, and a main that prints ratios of those times after the
// usual report. Runs are named "function" or "function/args" (template
// benchmarks keep their "<N>" in the function part); options such as
// min_time, repetitions or real_time are not part of the name.
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vorn_bench {

class Reporter : public benchmark::ConsoleReporter {
public:
    explicit Reporter(std::function<void(const Reporter&)> finish) : m_finish(std::move(finish)) {}

    // Adjusted real time of a run. With repetitions the median stands for the
    // benchmark: it replaces the repetitions' own times, which are never
    // allowed to replace it.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const std::string name = runName(r);
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name != "median") continue;
                m_medians.insert(name);
            } else if (m_medians.count(name)) {
                continue;
            }
            m_times[name] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        if (m_finish) m_finish(*this);
    }

    bool has(const std::string& name) const { return m_times.count(name) != 0; }
    // 0 for a run that was not reported (filtered out, for instance).
    double time(const std::string& name) const {
        auto it = m_times.find(name);
        return it == m_times.end() ? 0.0 : it->second;
    }

    // Prints "<label> = <time(over) / time(under)>x (target <target>)" when
    // both runs were reported and the divisor is not zero; says whether it did.
    bool printRatio(const std::string& over, const std::string& under, const std::string& label,
                    const std::string& target) const {
        if (!has(over) || !has(under) || time(under) <= 0) return false;
        std::printf("%s = %.2fx (target %s)\n", label.c_str(), time(over) / time(under), target.c_str());
        return true;
    }

    static std::string runName(const Run& r) {
        return r.run_name.args.empty() ? r.run_name.function_name : r.run_name.function_name + "/" + r.run_name.args;
    }

private:
    std::function<void(const Reporter&)> m_finish;
    std::map<std::string, double> m_times;
    std::set<std::string> m_medians;  // names whose time is a median
};

// printf into a string, for labels.
inline std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
inline std::string format(const char* fmt, ...) {
    char text[512];
    va_list args;
    va_start(args, fmt);
    int n = std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return n < 0 ? std::string() : std::string(text);
}

// The whole main of a benchmark program: runs what the command line selects,
// then calls finish with the times.
inline int runWithRatios(int argc, char** argv, std::function<void(const Reporter&)> finish) {
    benchmark::Initialize(&argc, argv);
    Reporter reporter(std::move(finish));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace vorn_bench
