// What an instruction file may hold before the screen lays it out. Laying out rich text costs
// time that grows with the square of how deep its elements nest, doubles with each level of
// tables inside tables and multiplies with the style rules a text holds; a file deep or large
// enough would freeze the program for minutes or fill its memory. A plain scan of the text,
// reading tags as the screen's HTML reader does, refuses the plainest of such files at once and
// names why; every file it lets through is then laid out in a check, bounded in time and memory,
// before the screen shows it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/layout_check.h"

namespace kolt {

inline constexpr int Max_Table_Nesting = 6;
inline constexpr int Max_Element_Nesting = 100;
inline constexpr int Max_Elements = 10'000;
inline constexpr int Max_Table_Cells = 1'000;
inline constexpr int Max_Text_Blocks = 2'000;
// Every style rule is matched against every element: a word processor's export holds a few
// dozen rules, the elements of a page of instructions a few hundred.
inline constexpr long long Max_Style_Matches = 1'000'000;

// What the scan counted. Where the text leaves room for doubt (an element that is never
// closed, a cell outside any table) it counts the larger figure. The levels of nesting are
// followed up to one past their bound.
struct Instruction_Text_Measure {
    int Table_Nesting = 0;    // tables inside cells of tables, an implied table included
    int Element_Nesting = 0;  // elements open inside each other
    int Elements = 0;         // tags that open an element
    int Table_Cells = 0;      // the places of every table's rows and columns
    int Blocks = 0;           // paragraphs and lines: what lays out as a line of its own
    int Style_Rules = 0;      // rules in the text's style sheets
};

Instruction_Text_Measure Measure_Instruction_Text(std::string_view text, bool rich);

// Why the text is refused, as words that follow the file's name ("The instruction file "x" "
// ...), or nothing when it is within every bound.
std::optional<std::string> Instruction_Text_Refusal(std::string_view text, bool rich);

// Why a text is refused after its layout check, in the same words, or nothing when it fits.
std::optional<std::string> Layout_Check_Refusal(const Layout_Check_Result& result);

// The same, and a text within every bound is refused too when its layout check does not come
// through.
std::optional<std::string> Instruction_Text_Refusal(const std::string& text, bool rich,
                                                    Layout_Check& check);

}  // namespace kolt
