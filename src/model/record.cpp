#include "model/record.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kolt {

Item::Item(const std::optional<std::string>& text) {
    if (text) value_ = *text;
}

namespace {

// The shortest form that reads back to the same double.
std::string Shortest(double value) {
    if (value == 0 || !std::isfinite(value)) {
        // Negative zero reads as 0; a non-finite value never reaches a file, but if it did it
        // must not break the record.
        if (value == 0) return "0";
        return std::isnan(value) ? "NaN" : (value > 0 ? "Infinity" : "-Infinity");
    }
    const double magnitude = std::fabs(value);
    const auto format = (magnitude >= 1e-5 && magnitude < 1e15) ? std::chars_format::fixed
                                                                : std::chars_format::scientific;
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format);
    return std::string(buffer, result.ptr);
}

// The significant digits a single is written with: all it holds. Its shortest round-trip
// form can need nine, and those show the binary error of a product rather than the number:
// 1000 times the single nearest 0.502 s is 501.99997.
constexpr int Single_Digits = 7;

}  // namespace

std::string Format_Number(double value) {
    return Shortest(value);
}

std::string Format_Number(float value) {
    if (!std::isfinite(value)) return Shortest(value);
    char buffer[32];
    const auto scientific = std::chars_format::scientific;
    char* end = std::to_chars(buffer, buffer + sizeof buffer, value, scientific).ptr;
    const auto digits = std::count_if(buffer, std::find(buffer, end, 'e'),
                                      [](char c) { return c >= '0' && c <= '9'; });
    if (digits > Single_Digits)
        end =
            std::to_chars(buffer, buffer + sizeof buffer, value, scientific, Single_Digits - 1).ptr;
    double decimal = 0;
    std::from_chars(buffer, end, decimal);
    return Shortest(decimal);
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
