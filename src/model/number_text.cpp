#include "model/number_text.h"

#include <charconv>
#include <cmath>

namespace kolt {

std::optional<double> Parse_Decimal(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::nullopt;
    const auto last = text.find_last_not_of(' ');
    std::string body = text.substr(first, last - first + 1);
    bool negative = false;
    if (body[0] == '+' || body[0] == '-') {
        negative = body[0] == '-';
        body.erase(0, 1);
    }
    if (body.empty() || !(std::isdigit(static_cast<unsigned char>(body[0])) || body[0] == '.'))
        return std::nullopt;
    double value = 0;
    // An exponent is read too: the record writer gives very small numbers one, and what the
    // settings file holds must read back from the box that shows it.
    const auto result = std::from_chars(body.data(), body.data() + body.size(), value);
    if (result.ec != std::errc() || result.ptr != body.data() + body.size()) return std::nullopt;
    if (!std::isfinite(value)) return std::nullopt;
    return negative ? -value : value;
}

std::optional<std::int16_t> Parse_Int16(const std::string& text) {
    const auto value = Parse_Decimal(text);
    if (!value) return std::nullopt;
    const double rounded = std::nearbyint(*value);  // the default rounding takes a half to even
    if (rounded < -32768.0 || rounded > 32767.0) return std::nullopt;
    return static_cast<std::int16_t>(rounded);
}

bool Contains_Double_Quote(const std::string& text) {
    return text.find('"') != std::string::npos;
}

}  // namespace kolt
