#pragma once
// Ours and its floor, each a whole process measured by runMeasured(), run in turns (each first every
// other round, so that neither gets the quieter moments) and summed for a benchmark's counters; the
// ratio is taken pair by pair.
#include "support/childprocess.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <string>
#include <utility>
#include <vector>

namespace tz::bench {

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

class PairedRuns {
public:
    // One round: `ours()` and `floor()`, in this round's order. Returns {ours, floor}.
    template <typename Ours, typename Floor>
    std::pair<ChildRun, ChildRun> run(const Ours& ours, const Floor& floor) {
        ChildRun oursRun, floorRun;
        if (m_rounds++ % 2 == 0) {
            oursRun = ours();
            floorRun = floor();
        } else {
            floorRun = floor();
            oursRun = ours();
        }
        m_ours.add(oursRun);
        m_floor.add(floorRun);
        m_ratios.push_back(oursRun.seconds / floorRun.seconds);
        return {oursRun, floorRun};
    }

    double oursSeconds() const { return m_ours.seconds; }
    double floorSeconds() const { return m_floor.seconds; }

    // The means per round of both sides (ours_ms, <floor>_ms, ours_cpu_ms, <floor>_cpu_ms), their
    // peaks (ours_peak_MB, <floor>_peak_MB), and the median, lowest and highest of the pair ratios
    // (ours_per_<floor>_median, _min, _max).
    void report(benchmark::State& state, const std::string& floor) const {
        const double n = double(m_rounds);
        state.counters["ours_ms"] = m_ours.seconds / n * 1e3;
        state.counters[floor + "_ms"] = m_floor.seconds / n * 1e3;
        state.counters["ours_cpu_ms"] = m_ours.cpuSeconds / n * 1e3;
        state.counters[floor + "_cpu_ms"] = m_floor.cpuSeconds / n * 1e3;
        state.counters["ours_peak_MB"] = m_ours.peakMb;
        state.counters[floor + "_peak_MB"] = m_floor.peakMb;
        state.counters["ours_per_" + floor + "_median"] = median(m_ratios);
        state.counters["ours_per_" + floor + "_min"] = *std::min_element(m_ratios.begin(), m_ratios.end());
        state.counters["ours_per_" + floor + "_max"] = *std::max_element(m_ratios.begin(), m_ratios.end());
    }

private:
    struct Side {
        double seconds = 0;
        double cpuSeconds = 0;
        double peakMb = 0;
        void add(const ChildRun& run) {
            seconds += run.seconds;
            cpuSeconds += run.cpuSeconds;
            peakMb = std::max(peakMb, run.peakMb);
        }
    };
    Side m_ours;
    Side m_floor;
    std::vector<double> m_ratios;
    int m_rounds = 0;
};

} // namespace tz::bench
