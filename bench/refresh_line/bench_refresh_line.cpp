// Prints how the refresh line places frames under a busy server's scatter, and how soon it learns
// a new rate: the tables of docs/timing.md, from the model its tests use
// (tests/ui/frames/refresh_reports.h). Plain C++, linked with the refresh line alone, so that
// another version of it can be built beside this one and its figures printed the same way.
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "ui/frames/refresh_reports.h"
#include "ui/frames/refresh_timeline.h"

namespace {

using kolt::Refresh_Timeline;
namespace model = kolt::refresh_reports;

// A table of scatters: frames placed, before their moment, a refresh late, over seeds 1 to 8.
void Scatter_Table(const std::vector<model::Scatter>& rows) {
    std::printf(
        "| reports | Hz | frames placed | before their moment (worst, ms) | a refresh late |\n");
    std::printf("| --- | --- | --- | --- | --- |\n");
    for (const model::Scatter& row : rows) {
        model::Placing all;
        for (std::uint32_t seed = 1; seed <= 8; ++seed)
            all += model::Place_Frames<Refresh_Timeline>(row, seed);
        std::printf("| %s | %g | %d | %d (%.1f) | %d |\n", row.what, row.hz, all.placed, all.early,
                    all.worst_early_us / 1000, all.late);
    }
}

void Quiet_Table() {
    std::printf(
        "\n| quiet server, Hz | timer | frames placed | before their moment | a refresh late |\n");
    std::printf("| --- | --- | --- | --- | --- |\n");
    for (const model::Timer timer : {model::Timer::Fine, model::Timer::Millisecond})
        for (const double hz : {30.0, 60.0, 75.0, 120.0, 144.0, 240.0}) {
            model::Placing all;
            for (std::uint32_t seed = 1; seed <= 8; ++seed)
                all += model::Place_Frames<Refresh_Timeline>(
                    {"quiet", hz, model::Spell::None, 0, 0, 0, 0, timer}, seed);
            std::printf("| %g | %s | %d | %d | %d (%.2f %%) |\n", hz,
                        timer == model::Timer::Fine ? "up to 0.7 ms late" : "as Xvfb's", all.placed,
                        all.early, all.late, 100.0 * all.late / all.placed);
        }
}

void Learnt_Table() {
    const model::Reports ways[] = {model::Reports::Every_Refresh, model::Reports::Rounded,
                                   model::Reports::Some_Missing, model::Reports::Rising_Runs};
    std::printf("\nLearnt after, ms, the most over seeds 1 to 8 (none: not learnt)\n\n");
    std::printf("| Rate, Hz | every refresh | as Xvfb | missing | rising runs to 12 ms |\n");
    std::printf("| --- | --- | --- | --- | --- |\n");
    for (const model::Rate_Pair& pair : model::Rate_Pairs()) {
        std::string line = "| " + std::to_string(static_cast<int>(pair.from_hz)) + " to " +
                           std::to_string(pair.to_hz).substr(0, 5) +
                           (pair.drift_us > 0 ? " over 6 s" : "") + " |";
        for (const model::Reports how : ways) {
            long most = 0;
            bool all = true;
            for (std::uint32_t seed = 1; seed <= 8; ++seed) {
                const model::Rate_Change<Refresh_Timeline> run(pair.from_hz, pair.to_hz, how,
                                                               seed * 7919, pair.drift_us);
                if (!run.learnt_after_us)
                    all = false;
                else
                    most = std::max(most, static_cast<long>(*run.learnt_after_us / 1000));
            }
            line += all ? " " + std::to_string(most) + " ms |" : " none |";
        }
        std::printf("%s\n", line.c_str());
    }
}

// What one report costs the line, and one frame placed after it: the program does both at every
// refresh, in its event loop. 100 000 reports of a quiet server, timed together.
void Cost() {
    std::printf("\n| quiet server, Hz | one report and one frame placed, us |\n| --- | --- |\n");
    for (const double hz : {60.0, 240.0}) {
        model::Simulated_Display display(hz, 3);
        std::vector<std::pair<std::uint64_t, std::int64_t>> reports;
        while (reports.size() < 100'000) {
            display.Refresh();
            if (const auto r = display.Report(display.Random() * 700, false)) reports.push_back(*r);
        }
        Refresh_Timeline line;
        std::uint64_t placed = 0;
        const auto begin = std::chrono::steady_clock::now();
        for (const auto& [msc, ust_us] : reports) {
            line.Add(msc, ust_us);
            if (line.Known()) placed += line.First_At_Or_After(ust_us + 20'000).first - msc;
        }
        const std::chrono::duration<double, std::micro> took =
            std::chrono::steady_clock::now() - begin;
        std::printf("| %g | %.1f (%llu refreshes ahead in all) |\n", hz,
                    took.count() / static_cast<double>(reports.size()),
                    static_cast<unsigned long long>(placed));
    }
}

}  // namespace

int main() {
    Scatter_Table(model::Busy_Rows());
    std::printf("\nEach report lognormal-late besides (median 150 us)\n\n");
    Scatter_Table(model::Shape_Rows());
    Quiet_Table();
    Learnt_Table();
    Cost();
    return 0;
}
