#include "sequence/instruction_text_bounds.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <span>
#include <vector>

namespace kolt {
namespace {

bool Is_One_Of(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements that hold nothing and are never closed.
bool Is_Void(std::string_view name) {
    return Is_One_Of(name, {"br", "img", "hr", "meta", "link", "input", "col", "area", "base",
                            "wbr", "param", "source", "embed", "track", "basefont", "frame"});
}

// Elements that start a paragraph or a line of their own.
bool Is_Block(std::string_view name) {
    return Is_One_Of(name, {"p",  "div", "li",    "dt", "dd", "h1", "h2",     "h3",
                            "h4", "h5",  "h6",    "tr", "td", "th", "pre",    "blockquote",
                            "hr", "br",  "table", "ul", "ol", "dl", "center", "caption"});
}

// Elements that a table opens implicitly when they stand outside one.
bool Needs_Table(std::string_view name) {
    return Is_One_Of(name, {"td", "th", "tr", "thead", "tbody", "tfoot", "caption"});
}

// A new element of this kind ends an open one of these kinds, as a new paragraph ends the last.
std::span<const std::string_view> Ended_By(std::string_view name) {
    static constexpr std::string_view paragraph[] = {"p"}, item[] = {"li"}, term[] = {"dt", "dd"},
                                      option[] = {"option"},
                                      heading[] = {"h1", "h2", "h3", "h4", "h5", "h6"},
                                      cell[] = {"td", "th"}, row[] = {"tr", "td", "th"},
                                      section[] = {"thead", "tbody", "tfoot", "tr", "td", "th"};
    if (name == "p") return paragraph;
    if (name == "li") return item;
    if (name == "dt" || name == "dd") return term;
    if (name == "option") return option;
    if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') return heading;
    if (name == "td" || name == "th") return cell;
    if (name == "tr") return row;
    if (name == "thead" || name == "tbody" || name == "tfoot") return section;
    return {};
}

// The elements within which an open paragraph, item or cell is not ended by a new one.
bool Bounds_Ending(std::string_view name) {
    return Is_One_Of(name, {"table", "ul", "ol", "dl", "select", "div", "blockquote"});
}

// A break that plain text, preformatted text or a character reference makes a new block of.
bool Is_Break(unsigned long code) {
    return code == '\n' || code == '\r' || code == '\v' || code == '\f' || code == 0x2028 ||
           code == 0x2029;
}

class Scan {
  public:
    explicit Scan(std::string_view text) : text_(text) {}

    Instruction_Text_Measure Html() {
        int breaks = 0;
        int references = 0;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '<') {
                Tag();
                continue;
            }
            if (c == '&' && Peek(1) == '#' && Is_Break(Reference())) ++references;
            if (c == '\n') ++breaks;
            ++at_;
        }
        // Line breaks in the source count only where the text may keep them.
        if (!Holds_Preformatted()) breaks = 0;
        measure_.Blocks += 1 + breaks + references;
        return measure_;
    }

  private:
    char Peek(std::size_t ahead) const {
        return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0';
    }
    bool Lower_Contains(std::string_view what) const {
        const auto it = std::search(
            text_.begin(), text_.end(), what.begin(), what.end(),
            [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
        return it != text_.end();
    }
    bool Holds_Preformatted() const {
        return Lower_Contains("<pre") || Lower_Contains("white-space") || Lower_Contains("<xmp") ||
               Lower_Contains("<listing") || Lower_Contains("<plaintext");
    }
    void Skip_Past(std::string_view end) {
        const auto found = text_.find(end, at_);
        at_ = found == std::string_view::npos ? text_.size() : found + end.size();
    }
    // The value of the character reference at "&#", and the scan past it.
    unsigned long Reference() {
        at_ += 2;
        const bool hex = Peek(0) == 'x' || Peek(0) == 'X';
        if (hex) ++at_;
        unsigned long value = 0;
        while (at_ < text_.size()) {
            const auto d = static_cast<unsigned char>(text_[at_]);
            if (!(hex ? std::isxdigit(d) : std::isdigit(d))) break;
            value = std::min<unsigned long>(
                value * (hex ? 16 : 10) + (std::isdigit(d) ? d - '0' : std::tolower(d) - 'a' + 10),
                0x110000);
            ++at_;
        }
        return value;
    }
    std::string Name() {
        std::string name;
        while (at_ < text_.size()) {
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (!std::isalnum(c) && c != ':' && c != '-' && c != '_') break;
            name += static_cast<char>(std::tolower(c));
            ++at_;
        }
        return name;
    }
    // Past the '>' that ends a tag; a quoted value may hold '>' and '<'.
    void Skip_Attributes() {
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '>') return;
            if (c == '"' || c == '\'') Skip_Past(std::string_view(&c, 1));
        }
    }
    void Tag() {
        if (text_.substr(at_, 4) == "<!--") {
            at_ += 4;
            Skip_Past("-->");
            return;
        }
        if (Peek(1) == '!' || Peek(1) == '?') {  // a declaration or a processing instruction
            Skip_Past(">");
            return;
        }
        if (Peek(1) == '/') {
            at_ += 2;
            const std::string name = Name();  // "</ table>" ends nothing
            Skip_Attributes();
            if (!name.empty()) Close(name);
            return;
        }
        ++at_;
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
        const std::string name = Name();
        if (name.empty()) return;  // a '<' that is text
        Skip_Attributes();
        Open(name);
    }
    // Once a level past a nesting bound is found the text is refused: the levels are no longer
    // followed, so that the scan takes a bounded time a tag, however deep the text nests.
    bool Past_Nesting_Bound() const {
        return measure_.Table_Nesting > Max_Table_Nesting ||
               measure_.Element_Nesting > Max_Element_Nesting;
    }
    void Open(const std::string& name) {
        ++measure_.Elements;
        if (Is_Block(name)) ++measure_.Blocks;
        if (name == "td" || name == "th") ++measure_.Table_Cells;
        if (Is_Void(name) || Past_Nesting_Bound()) return;
        const auto ended = Ended_By(name);
        for (std::size_t i = open_.size(); !ended.empty() && i-- > 0;) {
            if (std::find(ended.begin(), ended.end(), open_[i]) != ended.end()) {
                Pop_To(i);
                break;
            }
            if (Bounds_Ending(open_[i])) break;
        }
        if (Needs_Table(name) && tables_ == 0) Push("table");
        Push(name);
    }
    // An end tag closes the innermost element of its name and what lies open within it, but
    // never a table for another element's end: a stray end tag must not hide a level.
    void Close(const std::string& name) {
        if (Past_Nesting_Bound()) return;
        for (std::size_t i = open_.size(); i-- > 0;) {
            if (open_[i] == name) {
                Pop_To(i);
                return;
            }
            if (open_[i] == "table") return;
        }
    }
    void Push(const std::string& name) {
        open_.push_back(name);
        if (name == "table") ++tables_;
        measure_.Element_Nesting =
            std::max(measure_.Element_Nesting, static_cast<int>(open_.size()));
        measure_.Table_Nesting = std::max(measure_.Table_Nesting, tables_);
    }
    void Pop_To(std::size_t size) {
        while (open_.size() > size) {
            if (open_.back() == "table") --tables_;
            open_.pop_back();
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::vector<std::string> open_;
    int tables_ = 0;
    Instruction_Text_Measure measure_;
};

int Plain_Blocks(std::string_view text) {
    int blocks = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\v' || c == '\f' ||
            (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            ++blocks;
        // U+2028 and U+2029, the line and paragraph separators
        if (c == '\xE2' && text.substr(i + 1, 1) == "\x80" && i + 2 < text.size() &&
            (text[i + 2] == '\xA8' || text[i + 2] == '\xA9'))
            ++blocks;
    }
    return blocks;
}

}  // namespace

Instruction_Text_Measure Measure_Instruction_Text(std::string_view text, bool rich) {
    if (rich) return Scan(text).Html();
    Instruction_Text_Measure measure;
    measure.Blocks = Plain_Blocks(text);
    return measure;
}

std::optional<std::string> Instruction_Text_Refusal(std::string_view text, bool rich) {
    const Instruction_Text_Measure m = Measure_Instruction_Text(text, rich);
    const auto n = [](int count) { return std::to_string(count); };
    if (m.Table_Nesting > Max_Table_Nesting)
        return "nests tables inside tables more than " + n(Max_Table_Nesting) +
               " levels deep, the most the program shows";
    if (m.Element_Nesting > Max_Element_Nesting)
        return "nests its HTML elements more than " + n(Max_Element_Nesting) +
               " levels deep, the most the program shows";
    if (m.Table_Cells > Max_Table_Cells)
        return "holds " + n(m.Table_Cells) + " table cells; the program shows at most " +
               n(Max_Table_Cells);
    if (m.Elements > Max_Elements)
        return "holds " + n(m.Elements) + " HTML elements; the program shows at most " +
               n(Max_Elements);
    if (m.Blocks > Max_Text_Blocks)
        return "holds " + n(m.Blocks) + " paragraphs or lines; the program shows at most " +
               n(Max_Text_Blocks);
    return std::nullopt;
}

}  // namespace kolt
