// What an instruction file may hold before the screen lays it out. Laying out rich text costs
// time that grows with the square of how deep its elements nest and doubles with each level of
// tables inside tables; a file deep or large enough would freeze the program for minutes or
// overflow its stack. A plain scan of the text finds such a file before anything lays it out,
// with bounds that a researcher's real instructions stay far below.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kolt {

inline constexpr int Max_Table_Nesting = 6;
inline constexpr int Max_Element_Nesting = 100;
inline constexpr int Max_Elements = 10'000;
inline constexpr int Max_Table_Cells = 1'000;
inline constexpr int Max_Text_Blocks = 2'000;

// What the scan counted. Where the text leaves room for doubt (an element that is never
// closed, a cell outside any table) it counts the larger figure. The levels of nesting are
// followed up to one past their bound.
struct Instruction_Text_Measure {
    int Table_Nesting = 0;    // tables inside cells of tables, an implied table included
    int Element_Nesting = 0;  // elements open inside each other
    int Elements = 0;         // tags that open an element
    int Table_Cells = 0;
    int Blocks = 0;  // paragraphs and lines: what lays out as a line of its own
};

Instruction_Text_Measure Measure_Instruction_Text(std::string_view text, bool rich);

// Why the text is refused, as words that follow the file's name ("The instruction file "x" "
// ...), or nothing when it is within every bound.
std::optional<std::string> Instruction_Text_Refusal(std::string_view text, bool rich);

}  // namespace kolt
