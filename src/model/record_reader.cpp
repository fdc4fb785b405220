/*
 * Walks one position through the text, and each call of Next takes an item together with the comma
 * or line end behind it. A comma obliges another item to follow, while a line end does not, which
 * is why after_comma_ is carried between calls. The first malformed item sets failed_ for good:
 * Next then returns nothing and At_End returns true, so a caller's loop ends.
 */
#include "model/record_reader.h"

#include <charconv>
#include <cmath>

namespace kolt {
namespace {

bool Is_Blank(char c) {
    return c == ' ' || c == '\t';
}

std::optional<Item> Bare_Item(std::string_view chars) {
    while (!chars.empty() && Is_Blank(chars.back())) chars.remove_suffix(1);
    if (chars.empty()) return Item();
    if (chars.front() == '+') {
        chars.remove_prefix(1);
        // from_chars takes a minus but no plus, so the plus is removed by hand and "+-5" must be
        // refused here.
        if (chars.empty() || chars.front() == '-') return std::nullopt;
    }
    const char* first = chars.data();
    const char* last = chars.data() + chars.size();
    std::int64_t whole = 0;
    // The whole text must be used up: "1.5" stops at the point and goes on to the double, as does
    // a whole number too large for 64 bits.
    if (const auto w = std::from_chars(first, last, whole); w.ec == std::errc() && w.ptr == last)
        return Item(whole);
    double number = 0;
    if (const auto d = std::from_chars(first, last, number);
        d.ec == std::errc() && d.ptr == last && std::isfinite(number))
        return Item(number);
    return std::nullopt;
}

}  // namespace

void Record_Reader::Skip_Blanks() {
    while (pos_ < text_.size() && Is_Blank(text_[pos_])) ++pos_;
}

bool Record_Reader::At_Line_End() const {
    return pos_ < text_.size() && (text_[pos_] == '\r' || text_[pos_] == '\n');
}

void Record_Reader::Skip_Line_End() {
    if (pos_ < text_.size() && text_[pos_] == '\r') ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
}

bool Record_Reader::At_End() {
    if (failed_) return true;
    // After "1," an unset item is still due, even where the text ends.
    if (after_comma_) return false;
    // Empty lines between records hold no item.
    for (;;) {
        Skip_Blanks();
        if (!At_Line_End()) break;
        Skip_Line_End();
    }
    return pos_ >= text_.size();
}

bool Record_Reader::End_Item() {
    Skip_Blanks();
    after_comma_ = false;
    if (pos_ >= text_.size()) return true;
    if (text_[pos_] == ',') {
        ++pos_;
        after_comma_ = true;
        return true;
    }
    if (At_Line_End()) {
        Skip_Line_End();
        return true;
    }
    return false;
}

std::optional<Item> Record_Reader::Next() {
    if (failed_) return std::nullopt;
    // Called for its skipping of empty lines, not its answer. With nothing left, Next returns an
    // unset item rather than nothing, so callers must ask At_End first.
    if (!after_comma_) At_End();  // an item never begins with the line end of the one before
    Skip_Blanks();
    std::optional<Item> item;
    if (pos_ < text_.size() && text_[pos_] == '"') {
        const std::size_t close = text_.find('"', pos_ + 1);
        if (close == std::string_view::npos) {
            failed_ = true;
            return std::nullopt;
        }
        item = Item(std::string(text_.substr(pos_ + 1, close - pos_ - 1)));
        pos_ = close + 1;
    } else {
        std::size_t end = pos_;
        while (end < text_.size() && text_[end] != ',' && text_[end] != '\r' && text_[end] != '\n')
            ++end;
        item = Bare_Item(text_.substr(pos_, end - pos_));
        pos_ = end;
    }
    if (!item || !End_Item()) {
        failed_ = true;
        return std::nullopt;
    }
    return item;
}

std::optional<double> Number_Of(const Item& item) {
    if (const auto* whole = std::get_if<std::int64_t>(&item.Get()))
        return static_cast<double>(*whole);
    if (const auto* number = std::get_if<double>(&item.Get())) return *number;
    // Texts and unset items give nothing, and so does a float, which the reader never produces.
    return std::nullopt;
}

}  // namespace kolt
