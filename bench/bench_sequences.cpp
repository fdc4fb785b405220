// Time to build all eight block sequences, for every builder, N and maximum run, with a
// progress report that does what the instruction screen's does (keep the value, ask for a
// repaint). Target: every case well under 50 ms.
#include <benchmark/benchmark.h>

#include "platform/random_source.h"
#include "sequence/sequence_builders.h"

namespace {

using namespace kolt;

struct Bar {
    int value = 0;
    int repaint_requests = 0;
};

// The report holds a reference to bar, not a copy, so bar must outlive it; a report that outlived
// its bar would write to a dead object.
Progress_Report Report_To(Bar& bar) {
    return [&bar](int value) {
        bar.value = value;
        ++bar.repaint_requests;
    };
}

// The setup stays outside the timed loop, so only build is timed. The random source, the set and
// the bar carry over from one iteration to the next: each build draws on from where the last
// stopped and is handed the set the last one filled.
template <typename Build>
void Run(benchmark::State& state, Build build) {
    Standard_Random_Source random;
    Block_Sequence_Set sequences{};
    Bar bar;
    const Progress_Report report = Report_To(bar);
    for (auto _ : state) {
        build(sequences, random, report);
        benchmark::DoNotOptimize(sequences);
    }
    // The bar counts over the whole loop, and kAvgIterations divides by the iterations: 500
    // reports in 10 iterations print as 50 a build.
    state.counters["progress_reports"] =
        benchmark::Counter(bar.repaint_requests, benchmark::Counter::kAvgIterations);
}

void BM_Type_No_Repeat(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Run(state, [n](auto& s, auto& r, auto& p) { Build_Type_Sequences_No_Repeat(s, n, r, p); });
}

void BM_Type_Max_Run(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int k = static_cast<int>(state.range(1));
    // The builder gets one more than the k shown in the results: the case k = 2 passes 3.
    Run(state,
        [n, k](auto& s, auto& r, auto& p) { Build_Type_Sequences_Max_Run(s, n, k + 1, r, p); });
}

void BM_Sample_Alternating(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Run(state, [n](auto& s, auto& r, auto& p) { Build_Sample_Sequences_Alternating(s, n, r, p); });
}

void BM_Sample_Max_Run(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int k = static_cast<int>(state.range(1));
    Run(state,
        [n, k](auto& s, auto& r, auto& p) { Build_Sample_Sequences_Max_Run(s, n, k + 1, r, p); });
}

void BM_Sample_Halves(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    // This builder takes no random source, so the second parameter is left unnamed; it stays
    // because Run passes three arguments to each build.
    Run(state, [n](auto& s, auto&, auto& p) { Build_Sample_Sequences_Halves(s, n, -1, p); });
}

void BM_IT(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Run(state, [n](auto& s, auto& r, auto& p) { Build_IT_Sequences(s, n, r, p); });
}

void Each_N(benchmark::internal::Benchmark* b) {
    for (int n : {6, 8, 10, 12}) b->Arg(n);
}

// The order {n, k} must match range(0) and range(1) in the benchmarks, and the names given to
// ArgNames. With max_k = 6, k takes five values, so four Ns give 20 cases; with 12 they give 44.
void Each_N_And_Run(benchmark::internal::Benchmark* b, int max_k) {
    for (int n : {6, 8, 10, 12})
        for (int k = 2; k <= max_k; ++k) b->Args({n, k});
}

BENCHMARK(BM_Type_No_Repeat)->Apply(Each_N)->Unit(benchmark::kMillisecond);
// Apply calls a function of the benchmark alone, so the lambda supplies the largest k.
BENCHMARK(BM_Type_Max_Run)->Apply([](auto* b) {
                              Each_N_And_Run(b, 6);
                          }) -> ArgNames({"N", "k"}) -> Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sample_Alternating)->Apply(Each_N)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sample_Max_Run)->Apply([](auto* b) {
                                Each_N_And_Run(b, 12);
                            }) -> ArgNames({"N", "k"}) -> Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sample_Halves)->Apply(Each_N)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IT)->Apply(Each_N)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
