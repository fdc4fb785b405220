// Reads records back item by item, the inverse of the record writer: a text in double quotes,
// a bare number, or nothing (unset). A line end separates items as a comma does, so the items
// of one record may stand on one line or on several; the reader only sees a stream of items.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "model/record.h"

namespace kolt {

class Record_Reader {
  public:
    explicit Record_Reader(std::string_view text) : text_(text) {}

    // True when nothing but blanks and line ends is left (and no comma waits for its item).
    bool At_End();
    // The next item: a quoted text as a text, a bare whole number as a whole number, any other
    // bare number as a double, nothing as unset. Nothing is returned, and the reader stops,
    // when the item is malformed: a bare item that is no number, a text without its closing
    // quote, or characters after a closing quote (a text that held a double quote).
    std::optional<Item> Next();

  private:
    void Skip_Blanks();
    bool At_Line_End() const;
    void Skip_Line_End();
    // Consumes the comma or line end after an item; false when something else stands there.
    bool End_Item();

    std::string_view text_;
    std::size_t pos_ = 0;
    bool after_comma_ = false;  // a comma was read: an item follows, even an empty one
    bool failed_ = false;
};

// A bare number read back: a whole number, or a double.
std::optional<double> Number_Of(const Item& item);

}  // namespace kolt
