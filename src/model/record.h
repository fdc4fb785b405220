// Records: every line of every output file and of the settings file is a record of items
// (text in double quotes, whole number, floating-point number, or unset), separated by
// commas and ended by CR LF. This is the one place that knows how items are written.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kolt {

struct Unset_Item {
    bool operator==(const Unset_Item&) const = default;
};

class Item {
  public:
    using Value = std::variant<Unset_Item, std::string, std::int64_t, double, float>;

    Item() = default;  // unset
    Item(const char* text) : value_(std::string(text)) {}
    Item(std::string text) : value_(std::move(text)) {}
    Item(const std::optional<std::string>& text);  // unset when nothing was ever assigned
    Item(int whole) : value_(static_cast<std::int64_t>(whole)) {}
    Item(std::int64_t whole) : value_(whole) {}
    Item(std::int16_t whole) : value_(static_cast<std::int64_t>(whole)) {}
    Item(double number) : value_(number) {}
    // A single-precision number is written with the digits a single holds.
    Item(float number) : value_(number) {}
    Item(Unset_Item) {}

    const Value& Get() const { return value_; }
    bool operator==(const Item&) const = default;

  private:
    Value value_;
};

using Record = std::vector<Item>;

// The shortest decimal form that reads back to the same double: a point whatever the locale,
// a 0 before the point of a fraction, no exponent for magnitudes from 1e-5 up to 1e15.
std::string Format_Number(double value);
// The same layout for a single, with at most seven significant digits: its shortest form when
// that has seven or fewer, else its seven-digit rounding (502, not 501.99997).
std::string Format_Number(float value);
std::string Format_Item(const Item& item);
// The record's characters including its CR LF line end.
std::string Format_Record(const Record& record);

}  // namespace kolt
