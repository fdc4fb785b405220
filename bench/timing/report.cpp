#include "report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

namespace kolt::timing_bench {
namespace {

// The items of one record: texts in double quotes (never escaped) and bare numbers,
// separated by commas. The quotes are dropped.
std::vector<std::string> Items_Of(const std::string& line) {
    std::vector<std::string> items;
    std::size_t i = 0;
    while (i <= line.size()) {
        std::string item;
        if (i < line.size() && line[i] == '"') {
            const std::size_t close = line.find('"', i + 1);
            if (close == std::string::npos) return {};
            item = line.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            const std::size_t comma = std::min(line.find(',', i), line.size());
            item = line.substr(i, comma - i);
            i = comma;
        }
        items.push_back(std::move(item));
        if (i >= line.size()) break;
        if (line[i] != ',') return {};
        ++i;
    }
    return items;
}

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::optional<int> Whole_Number(const std::string& text) {
    const std::string digits = Trimmed(text);
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty())
        return std::nullopt;
    return value;
}

}  // namespace

std::vector<std::vector<Trial_Row>> Read_Trial_Rows(const std::string& data_file_text) {
    std::vector<std::vector<Trial_Row>> blocks;
    std::size_t start = 0;
    while (start < data_file_text.size()) {
        std::size_t end = data_file_text.find('\n', start);
        if (end == std::string::npos) end = data_file_text.size();
        std::string line = data_file_text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A trial row: an indent, the trial number, sample, target, layout, latency, accuracy
        // and an empty text. Other rows that begin with the indent hold fewer items.
        const std::vector<std::string> items = Items_Of(line);
        if (items.size() != 8 || items[0] != "   ") continue;
        if (items[6] != "Correct" && items[6] != "Wrong") continue;
        const auto number = Whole_Number(items[1]);
        const auto latency = Whole_Number(items[5]);
        if (!number || !latency) continue;
        if (*number == 1 || blocks.empty()) blocks.emplace_back();
        blocks.back().push_back(
            {*number, Trimmed(items[2]), Trimmed(items[3]), *latency, items[6] == "Correct"});
    }
    return blocks;
}

std::optional<Summary> Summarise(std::vector<double> values) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    Summary s;
    s.N = static_cast<int>(values.size());
    s.Mean = std::accumulate(values.begin(), values.end(), 0.0) / s.N;
    double squares = 0;
    for (const double v : values) squares += (v - s.Mean) * (v - s.Mean);
    s.SD = s.N > 1 ? std::sqrt(squares / (s.N - 1)) : 0.0;
    const std::size_t middle = values.size() / 2;
    s.Median = values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    s.Min = values.front();
    s.Max = values.back();
    return s;
}

}  // namespace kolt::timing_bench
