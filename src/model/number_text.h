// Reading the numbers that researchers type into text boxes: a decimal number with an optional
// sign, an optional exponent and blanks around it, a point as the decimal separator whatever
// the locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kolt {

std::optional<double> Parse_Decimal(const std::string& text);
// A decimal number brought to the nearest 16-bit integer (a half to the even one); nothing
// when the text is no number or the result lies outside the 16-bit range.
std::optional<std::int16_t> Parse_Int16(const std::string& text);
bool Contains_Double_Quote(const std::string& text);

}  // namespace kolt
