// Time to scan an instruction file before it is shown, for the largest files (1 MB) that hold
// what made Qt's layout take minutes: deep tables, many cells, blank lines, deep elements,
// elements of no name, quoted values, style sheets.
// Target: every case well under 100 ms, so a refused file is answered at once.
#include <benchmark/benchmark.h>

#include <string>

#include "screens/instruction_text_bounds.h"

namespace {

using namespace kolt;

constexpr std::size_t File_Bytes = 1024 * 1024;

std::string Filled(const std::string& part) {
    std::string text;
    while (text.size() + part.size() <= File_Bytes) text += part;
    return text;
}

void Scan(benchmark::State& state, const std::string& text, bool rich) {
    for (auto _ : state) benchmark::DoNotOptimize(Instruction_Text_Refusal(text, rich));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_Nested_Tables(benchmark::State& state) {
    Scan(state, Filled("<table><tr><td>"), true);
}
void BM_Cells(benchmark::State& state) {
    Scan(state, "<table><tr>" + Filled("<td>"), true);
}
void BM_Blank_Lines(benchmark::State& state) {
    Scan(state, std::string(File_Bytes, '\n'), false);
}
void BM_Deep_Elements_Then_Ends(benchmark::State& state) {
    Scan(state,
         Filled("<b>").substr(0, File_Bytes / 2) + Filled("<p></i>").substr(0, File_Bytes / 2),
         true);
}
void BM_Elements_Of_No_Name(benchmark::State& state) {
    Scan(state, Filled("<@x>"), true);
}
void BM_Quoted_Values_And_References(benchmark::State& state) {
    Scan(state, Filled("<p title='a>b' x=\"&#65;\">&#65<t&#97;ble>&&&&"), true);
}
void BM_Style_Sheet(benchmark::State& state) {
    Scan(state, "<style>" + Filled("div.c div { color: red }\n") + "</style>", true);
}
void BM_Ordinary_Instructions(benchmark::State& state) {
    Scan(state,
         Filled("<p>Press <b>d</b> for words on the <i>left</i> and <b>k</b> for words on the "
                "right.</p>\n"),
         true);
}

BENCHMARK(BM_Nested_Tables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cells)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Blank_Lines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Deep_Elements_Then_Ends)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Elements_Of_No_Name)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Quoted_Values_And_References)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Style_Sheet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ordinary_Instructions)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
