#include "screens/instruction_text_bounds.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <vector>

#include "platform/alerts.h"

namespace kolt {
namespace {

bool Is_One_Of(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The elements the reader closes at once: they hold nothing. Every other element, one it does
// not know included, holds what follows it until it is closed.
bool Is_Void(std::string_view name) {
    return Is_One_Of(name, {"br", "img", "hr", "meta"});
}

// Elements that may start a paragraph or a line of their own. A new paragraph closes an open
// one only across elements that are none of these, so the longer the list the fewer closings
// the scan assumes.
bool Is_Block(std::string_view name) {
    return Is_One_Of(name, {"p",     "div",   "li",    "dt",   "dd",      "h1",         "h2",
                            "h3",    "h4",    "h5",    "h6",   "tr",      "td",         "th",
                            "pre",   "hr",    "br",    "ul",   "ol",      "dl",         "table",
                            "thead", "tbody", "tfoot", "body", "html",    "blockquote", "center",
                            "head",  "title", "style", "code", "caption", "address"});
}

// The elements an element may stand in; it is placed in the innermost such element open, and
// what lies open within that one is closed.
bool Allowed_In(std::string_view name, std::string_view parent) {
    if (name == "td" || name == "th") return parent == "tr";
    if (name == "tr") return Is_One_Of(parent, {"table", "thead", "tbody", "tfoot"});
    if (Is_One_Of(name, {"thead", "tbody", "tfoot", "caption"})) return parent == "table";
    if (name == "dd") return parent == "dt" || parent == "dl";
    if (name == "dt") return parent == "dl";
    return true;
}

// Where a text holds only text until its end tag: a style sheet.
bool Holds_Raw_Text(std::string_view name) {
    return name == "style";
}

// A break that plain text, preformatted text or a character reference makes a new block of.
bool Is_Break(unsigned long code) {
    return code == '\n' || code == '\r' || code == '\v' || code == '\f' || code == 0x2028 ||
           code == 0x2029;
}

int Saturated(long long value) {
    return static_cast<int>(std::min<long long>(value, 1'000'000'000));
}

// The rows and columns of one open table: a cell spans columns to its right and, with a row
// span, the same columns of the rows below it.
struct Table_Grid {
    long long Rows = 0;
    long long Columns = 0;  // the widest row
    long long Row_Columns = 0;
    struct Span {
        long long Rows_Left;
        long long Columns;
    };
    std::vector<Span> Spans;  // cells of rows above that reach into the next rows

    void Row() {
        ++Rows;
        Row_Columns = 0;
        for (Span& s : Spans) Row_Columns += s.Columns, --s.Rows_Left;
        std::erase_if(Spans, [](const Span& s) { return s.Rows_Left <= 0; });
        Columns = std::max(Columns, Row_Columns);
    }
    void Cell(long long columns, long long rows) {
        if (Rows == 0) Row();
        Row_Columns += columns;
        Columns = std::max(Columns, Row_Columns);
        if (rows > 1 && Spans.size() < 10'000) Spans.push_back({rows - 1, columns});
    }
    long long Cells() const { return Rows * Columns; }
};

class Scan {
  public:
    explicit Scan(std::string_view text) : text_(text) {}

    Instruction_Text_Measure Html() {
        int breaks = 0;
        int references = 0;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '<') {
                ++at_;
                Tag();
            } else if (c == '&') {
                ++at_;
                const auto code = Reference();
                if (code && Is_Break(*code)) ++references;
            } else {
                if (c == '\n') ++breaks;
                ++at_;
            }
        }
        while (!open_.empty()) Pop();
        // Line breaks in the source count only where the text may keep them.
        if (!Holds_Preformatted()) breaks = 0;
        measure_.Blocks += 1 + breaks + references;
        measure_.Table_Cells = Saturated(cells_);
        return measure_;
    }

  private:
    char Peek(std::size_t ahead) const {
        return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0';
    }
    std::size_t Find_Lower(std::string_view what, std::size_t from) const {
        const auto it = std::search(
            text_.begin() + static_cast<std::ptrdiff_t>(std::min(from, text_.size())), text_.end(),
            what.begin(), what.end(),
            [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
        return it == text_.end() ? std::string_view::npos
                                 : static_cast<std::size_t>(it - text_.begin());
    }
    bool Holds_Preformatted() const {
        for (std::string_view what : {"<pre", "white-space", "<xmp", "<listing", "<plaintext"})
            if (Find_Lower(what, 0) != std::string_view::npos) return true;
        return false;
    }
    void Skip_Past(char end) {
        const auto found = text_.find(end, at_);
        at_ = found == std::string_view::npos ? text_.size() : found + 1;
    }
    // The bytes of a blank at the scan's place: ASCII blanks, and the Unicode ones in UTF-8.
    std::size_t Blank_Length() const {
        const auto c = static_cast<unsigned char>(Peek(0));
        if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
        const auto c1 = static_cast<unsigned char>(Peek(1)),
                   c2 = static_cast<unsigned char>(Peek(2));
        if (c == 0xC2 && (c1 == 0x85 || c1 == 0xA0)) return 2;
        if (c == 0xE1 && c1 == 0x9A && c2 == 0x80) return 3;
        if (c == 0xE2 && c1 == 0x80 && (c2 <= 0x8A || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF))
            return 3;
        if (c == 0xE2 && c1 == 0x81 && c2 == 0x9F) return 3;
        if (c == 0xE3 && c1 == 0x80 && c2 == 0x80) return 3;
        return 0;
    }
    void Skip_Blanks() {
        while (const std::size_t n = Blank_Length()) at_ += n;
    }
    // A character reference after '&': it ends at a ';' within its first nine characters, with
    // no blank before it, and stands for one character when its name or number is known;
    // otherwise the '&' is text and what follows it is read again.
    std::optional<unsigned long> Reference() {
        const std::size_t length = text_.substr(at_, 9).find(';');
        if (length == std::string_view::npos || length == 0) return std::nullopt;
        const std::size_t end = at_ + length;
        std::string_view name = text_.substr(at_, length);
        for (const char c : name)
            if (std::isspace(static_cast<unsigned char>(c))) return std::nullopt;
        std::optional<unsigned long> code;
        if (name == "amp") code = '&';
        if (name == "lt") code = '<';
        if (name == "gt") code = '>';
        if (name == "quot") code = '"';
        if (name == "apos") code = '\'';
        if (name == "nbsp") code = 0xA0;
        if (!code && name.size() > 1 && name[0] == '#') {
            name.remove_prefix(1);
            const bool hex = name[0] == 'x' || name[0] == 'X';
            if (hex) name.remove_prefix(1);
            unsigned long value = 0;
            for (const char c : name) {
                const auto d = static_cast<unsigned char>(c);
                if (!(hex ? std::isxdigit(d) : std::isdigit(d))) return std::nullopt;
                value = value * (hex ? 16 : 10) +
                        (std::isdigit(d) ? d - '0' : std::tolower(d) - 'a' + 10);
            }
            if (name.empty()) return std::nullopt;
            code = value;
        }
        if (code) at_ = end + 1;
        return code;
    }
    // A tag's name, an attribute's name or its value: quoted (a value in single quotes may hold
    // one after a backslash), or up to a blank, '<', '=', '>' or "/>". Outside single quotes a
    // character reference counts as the character it stands for, so "t&#97;ble" names a table.
    std::string Word() {
        std::string word;
        const char quote = Peek(0);
        if (quote == '\'') {
            ++at_;
            while (at_ < text_.size()) {
                const char c = text_[at_++];
                if (c == quote && text_[at_ - 2] != '\\') break;
                word += Lower(c);
            }
            return word;
        }
        if (quote == '"') ++at_;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (quote == '"' ? c == '"'
                             : c == '>' || (c == '/' && Peek(1) == '>') || c == '<' || c == '=' ||
                                   Blank_Length() > 0)
                break;
            ++at_;
            if (c != '&') {
                word += Lower(c);
                continue;
            }
            const auto code = Reference();
            word += !code ? '&' : *code < 0x80 ? Lower(static_cast<char>(*code)) : '?';
        }
        if (quote == '"' && at_ < text_.size()) ++at_;
        return word;
    }
    static char Lower(char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    void Attributes(long long& columns, long long& rows) {
        while (at_ < text_.size()) {
            Skip_Blanks();
            if (Peek(0) == '>' || Peek(0) == '/') return;
            const std::string key = Word();
            if (key.empty()) return;
            Skip_Blanks();
            if (Peek(0) != '=') continue;
            ++at_;
            Skip_Blanks();
            const std::string value = Word();
            if (key == "colspan") columns = Span_Of(value, 20'480);
            if (key == "rowspan") rows = Span_Of(value, 1'000'000);
        }
    }
    static long long Span_Of(const std::string& value, long long most) {
        long long n = 0;
        for (const char c : value) {
            if (!std::isdigit(static_cast<unsigned char>(c))) break;
            n = std::min(most, n * 10 + (c - '0'));
        }
        return std::max(1LL, n);
    }
    // After '<'. Every '<' starts a tag, whatever follows it.
    void Tag() {
        if (Peek(0) == '!') {  // a comment or a declaration
            ++at_;
            if (Peek(0) == '-' && Peek(1) == '-') {
                const auto end = text_.find("-->", at_ + 2);
                at_ = end == std::string_view::npos ? text_.size() : end + 3;
            } else {
                Skip_Past('>');
            }
            return;
        }
        Skip_Blanks();
        if (Peek(0) == '/') {
            ++at_;
            const std::string name = Word();  // "</ table>" ends nothing
            Skip_Past('>');
            if (!name.empty()) Close(name);
            return;
        }
        const std::string name = Word();
        long long columns = 1, rows = 1;
        Attributes(columns, rows);
        bool closed = false;
        while (at_ < text_.size() && text_[at_] != '>') closed |= text_[at_++] == '/';
        // A tag the text ends inside leaves the scan at the text's end, never past it.
        if (at_ < text_.size()) ++at_;
        if (name.empty()) return;
        Open(name, closed, columns, rows);
        if (Holds_Raw_Text(name) && !closed) Raw_Text(name);
    }
    // A style sheet's text, up to its end tag: its rules are counted.
    void Raw_Text(const std::string& name) {
        const std::size_t end = Find_Lower("</" + name, at_);
        const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
        if (name == "style")
            measure_.Style_Rules =
                Saturated(measure_.Style_Rules +
                          std::count(text_.begin() + static_cast<std::ptrdiff_t>(at_),
                                     text_.begin() + static_cast<std::ptrdiff_t>(stop), '{'));
        at_ = stop;
    }

    // Once a level past a nesting bound is found the text is refused: the levels are no longer
    // followed, so that the scan takes a bounded time a tag, however deep the text nests.
    bool Past_Nesting_Bound() const {
        return measure_.Table_Nesting > Max_Table_Nesting ||
               measure_.Element_Nesting > Max_Element_Nesting;
    }
    bool Has_Open(std::string_view name) const {
        return std::find(open_.begin(), open_.end(), name) != open_.end();
    }
    // The number of open elements that stay open when an element of this name is placed.
    std::size_t Parent_Of(const std::string& name) const {
        std::size_t parent = open_.size();
        if (name == "p") {
            std::size_t block = parent;
            while (block > 0 && !Is_Block(open_[block - 1])) --block;
            if (block > 0 && open_[block - 1] == "p") parent = block;
        }
        if ((name == "p" || name == "li") && parent > 0 && open_[parent - 1] == name) --parent;
        while (parent > 0 && !Allowed_In(name, open_[parent - 1])) --parent;
        return parent;
    }
    void Open(const std::string& name, bool closed, long long columns, long long rows) {
        ++measure_.Elements;
        if (Is_Block(name)) ++measure_.Blocks;
        if (Past_Nesting_Bound()) return;
        // A row or a cell outside a table stands in a table of its own.
        if ((name == "td" || name == "th") && !Has_Open("tr")) {
            Push("table");
            Push("tr");
        } else if (name == "tr" && !Has_Open("table")) {
            Push("table");
        }
        Pop_To(Parent_Of(name));
        if (name == "tr" && !grids_.empty()) grids_.back().Row();
        if ((name == "td" || name == "th") && !grids_.empty()) grids_.back().Cell(columns, rows);
        if (!Is_Void(name) && !closed) Push(name);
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
        if (name == "table") grids_.emplace_back();
        measure_.Element_Nesting =
            std::max(measure_.Element_Nesting, static_cast<int>(open_.size()));
        measure_.Table_Nesting = std::max(measure_.Table_Nesting, static_cast<int>(grids_.size()));
    }
    void Pop() {
        if (open_.back() == "table") {
            cells_ = std::min(cells_ + grids_.back().Cells(), 1'000'000'000LL);
            grids_.pop_back();
        }
        open_.pop_back();
    }
    void Pop_To(std::size_t size) {
        while (open_.size() > size) Pop();
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::vector<std::string> open_;
    std::vector<Table_Grid> grids_;  // one for each open table
    long long cells_ = 0;            // of the tables closed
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

// A time in whole seconds, or tenths where it has them: "12 s", "4.5 s".
std::string Seconds(int ms) {
    const int tenths = (ms + 50) / 100;
    return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") +
           " s";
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
    const auto n = [](auto count) { return std::to_string(count); };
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
    if (static_cast<long long>(m.Style_Rules) * m.Elements > Max_Style_Matches)
        return "holds " + n(m.Style_Rules) + " style rules for " + n(m.Elements) +
               " HTML elements; the program matches at most " + n(Max_Style_Matches) +
               " rules and elements";
    return std::nullopt;
}

std::optional<std::string> Layout_Check_Refusal(const Layout_Check_Result& result) {
    switch (result.Outcome) {
        case Layout_Check_Outcome::Fits:
            return std::nullopt;
        case Layout_Check_Outcome::Too_Slow:
            return "takes too long to show";
        case Layout_Check_Outcome::Too_Much_Memory:
            return "needs too much memory to show";
        case Layout_Check_Outcome::Failed:
            return "could not be tried before showing it (" + result.Reason + ")";
        case Layout_Check_Outcome::Picture_Refused:
            return "names the picture " + Quoted_In_Alert(result.Picture) + ", which " +
                   result.Reason;
        case Layout_Check_Outcome::Pictures_Too_Slow:
            return "names " + std::to_string(result.Pictures_Named) +
                   " pictures, which together take more than " + Seconds(result.Pictures_Limit_Ms) +
                   " to decode, the most the pictures of one instruction file may take. Please "
                   "use fewer pictures, or save them smaller";
    }
    return std::nullopt;
}

std::optional<std::string> Instruction_Text_Refusal(const std::string& text, bool rich,
                                                    Layout_Check& check) {
    if (auto refusal = Instruction_Text_Refusal(std::string_view(text), rich)) return refusal;
    return Layout_Check_Refusal(check.Try(text, rich));
}

}  // namespace kolt
