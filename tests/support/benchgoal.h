#pragma once
// The headline figures of a benchmark, one line per goal, in the one form scripts/bench.sh
// collects into its table:
//   GOAL | <program> | <row> | <figure> | <goal> | <anchor figure or none> | <verdict>
// The verdict is MET or MISSED against a goal, "NO GOAL" where none is set, "SKIPPED: <why>"
// only when a program or package is absent from the machine (the peer, or the Debian package
// whose files are the input), and "FAILED: <why>" when our own work did not happen. A failure also
// makes the program end non-zero (ExitCode), so a benchmark that measured nothing never passes.
//
// Google Benchmark programs run through RunBenchmarks: a run stopped with SkipWithError counts
// as a failure unless its message starts "reference skipped: " (the peer is absent) or
// "corpus missing: " (the package of its input is), and each run prints its row, against a goal
// where the program names one.
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace benchgoal {

inline int& FailureCount() {
    static int count = 0;
    return count;
}

inline std::string ProgramName() {
    return program_invocation_short_name ? program_invocation_short_name : "benchmark";
}

// Table cells hold no bar and no line break.
inline std::string Cell(std::string Text) {
    for (char& c : Text)
        if (c == '|' || c == '\n' || c == '\r')
            c = c == '|' ? '/' : ' ';
    return Text.empty() ? std::string("none") : Text;
}

inline void Line(const std::string& Row, const std::string& Figure, const std::string& Goal,
                 const std::string& Anchor, const std::string& Verdict) {
    std::printf("GOAL | %s | %s | %s | %s | %s | %s\n", ProgramName().c_str(), Cell(Row).c_str(),
                Cell(Figure).c_str(), Cell(Goal).c_str(), Cell(Anchor).c_str(),
                Cell(Verdict).c_str());
    std::fflush(stdout);
}

// A figure measured against its goal.
inline void Goal(const std::string& Row, const std::string& Figure, const std::string& Goal,
                 const std::string& Anchor, bool Met) {
    Line(Row, Figure, Goal, Anchor, Met ? "MET" : "MISSED");
}

// A figure no goal was set for.
inline void Figure(const std::string& Row, const std::string& Figure,
                   const std::string& Anchor = "none") {
    Line(Row, Figure, "none", Anchor, "NO GOAL");
}

// The peer program the row is measured beside, or the package of its input, is not installed.
inline void Skipped(const std::string& Row, const std::string& Goal, const std::string& Why) {
    Line(Row, "none", Goal, "none", "SKIPPED: " + Why);
}

// Our own work did not happen: the row fails and the program ends non-zero.
inline void Fail(const std::string& Row, const std::string& Goal, const std::string& Why) {
    ++FailureCount();
    Line(Row, "none", Goal, "none", "FAILED: " + Why);
}

// The real time per iteration in ms of each run reported so far, by its name: for goals that
// compare two runs.
inline std::map<std::string, double>& RunMs() {
    static std::map<std::string, double> times;
    return times;
}

inline int ExitCode() {
    return FailureCount() > 0 ? 1 : 0;
}

// "12.3 ms" and the like.
inline std::string Format(const char* Pattern, double Value) {
    char text[128];
    std::snprintf(text, sizeof text, Pattern, Value);
    return text;
}

// A goal of the runs whose name starts with Prefix: their real time per iteration in ms (Counter
// empty) or one of their counters, at most (or at least) Limit. Anchor names a counter holding
// the peer's figure, printed beside ours.
struct TRunGoal {
    TRunGoal(std::string APrefix, std::string ACounter, double ALimit, bool AAtMost = true,
             std::string AUnit = "ms", std::string AAnchor = std::string())
        : Prefix(std::move(APrefix)), Counter(std::move(ACounter)), Limit(ALimit), AtMost(AAtMost),
          Unit(std::move(AUnit)), Anchor(std::move(AAnchor)) {}
    std::string Prefix;
    std::string Counter;
    double Limit = 0;
    bool AtMost = true;
    std::string Unit;
    std::string Anchor;
};

// The console output as usual, and a GOAL line per run: one against each goal whose prefix
// names it, else one with no goal (unless OtherRows is false). A run stopped with an error that is
// not an absent peer counts as a failure.
class TReporter : public benchmark::ConsoleReporter {
public:
    TReporter(std::vector<TRunGoal> Goals, bool OtherRows)
        : FGoals(std::move(Goals)), FOtherRows(OtherRows) {}
    void ReportRuns(const std::vector<Run>& Runs) override {
        ConsoleReporter::ReportRuns(Runs);
        for (const Run& run : Runs) {
            const std::string name = run.benchmark_name();
            if (run.error_occurred) {
                static const std::string peer = "reference skipped: ";
                static const std::string corpus = "corpus missing: ";
                if (run.error_message.rfind(peer, 0) == 0)
                    Skipped(name, "none", run.error_message.substr(peer.size()));
                else if (run.error_message.rfind(corpus, 0) == 0)
                    Skipped(name, "none", run.error_message);
                else
                    Fail(name, "none", run.error_message);
                continue;
            }
            if (run.run_type != Run::RT_Iteration)
                continue;
            RunMs()[name] =
                run.iterations > 0 ? run.real_accumulated_time * 1000 / double(run.iterations) : 0;
            bool judged = false;
            for (const TRunGoal& g : FGoals) {
                if (name.rfind(g.Prefix, 0) != 0)
                    continue;
                judged = true;
                const TRunGoal* goal = &g;
                double value = 0;
                if (goal->Counter.empty()) {
                    value = RunMs()[name];
                } else {
                    const auto it = run.counters.find(goal->Counter);
                    if (it == run.counters.end()) {
                        Fail(name, "none", "no counter " + goal->Counter);
                        continue;
                    }
                    value = it->second.value;
                }
                std::string anchor = "none";
                if (!goal->Anchor.empty()) {
                    const auto it = run.counters.find(goal->Anchor);
                    if (it != run.counters.end())
                        anchor = goal->Anchor + Format(" %.4g", it->second.value);
                }
                const std::string unit = goal->Unit.empty() ? "" : " " + goal->Unit;
                const std::string row = goal->Counter.empty() ? name : name + " " + goal->Counter;
                Goal(row, Format("%.4g", value) + unit,
                     (goal->AtMost ? "<= " : ">= ") + Format("%.4g", goal->Limit) + unit, anchor,
                     goal->AtMost ? value <= goal->Limit : value >= goal->Limit);
            }
            if (!judged && FOtherRows) {
                Figure(name, Format("%.4g ", run.GetAdjustedRealTime()) +
                                 benchmark::GetTimeUnitString(run.time_unit));
            }
        }
    }

private:
    std::vector<TRunGoal> FGoals;
    bool FOtherRows;
};

// Runs the benchmarks chosen on the command line; the exit code for main.
inline int RunBenchmarks(std::vector<TRunGoal> Goals = {}, bool OtherRows = true) {
    TReporter reporter(std::move(Goals), OtherRows);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return ExitCode();
}

} // namespace benchgoal
