#include "model/record.h"

#include <charconv>
#include <cmath>

namespace kolt {

Item::Item(const std::optional<std::string>& text) {
    if (text) value_ = *text;
}

namespace {

// The shortest form that reads back to the same number of its own precision.
template <typename Number>
std::string Shortest(Number value) {
    if (value == 0 || !std::isfinite(value)) {
        // Negative zero reads as 0; a non-finite value never reaches a file, but if it did it
        // must not break the record.
        if (value == 0) return "0";
        return std::isnan(value) ? "NaN" : (value > 0 ? "Infinity" : "-Infinity");
    }
    const Number magnitude = std::fabs(value);
    const auto format = (magnitude >= Number(1e-5) && magnitude < Number(1e15))
                            ? std::chars_format::fixed
                            : std::chars_format::scientific;
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format);
    return std::string(buffer, result.ptr);
}

}  // namespace

std::string Format_Number(double value) {
    return Shortest(value);
}

std::string Format_Number(float value) {
    return Shortest(value);
}

std::string Format_Item(const Item& item) {
    struct Visitor {
        std::string operator()(const Unset_Item&) const { return {}; }
        std::string operator()(const std::string& text) const { return '"' + text + '"'; }
        std::string operator()(std::int64_t whole) const { return std::to_string(whole); }
        std::string operator()(double number) const { return Format_Number(number); }
        std::string operator()(float number) const { return Format_Number(number); }
    };
    return std::visit(Visitor{}, item.Get());
}

std::string Format_Record(const Record& record) {
    std::string line;
    for (std::size_t i = 0; i < record.size(); ++i) {
        if (i > 0) line += ',';
        line += Format_Item(record[i]);
    }
    line += "\r\n";
    return line;
}

}  // namespace kolt
