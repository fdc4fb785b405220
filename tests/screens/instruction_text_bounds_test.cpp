#include "screens/instruction_text_bounds.h"

#include <gtest/gtest.h>

#include <string>

namespace kolt {
namespace {

std::string Repeat(const std::string& part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += part;
    return out;
}

const std::string Cell = "<table><tr><td>";

// The scan must never count fewer levels than the HTML really opens: a tag hidden in a comment,
// a quoted value or a declaration closes nothing, and an end tag that does not name an open
// element, or would close a table for another element, changes nothing.
TEST(Instruction_Text_Bounds, TablesAreCountedAsTheHtmlNestsThem) {
    const struct {
        const char* what;
        std::string html;
        int tables;
    } cases[] = {
        {"nested", Repeat(Cell, 3) + "x</td></tr></table></table></table>", 3},
        {"closed then nested again", Cell + "</table>" + Cell + Cell, 2},
        {"capitals and blanks", "<TABLE ><tr><td>< table\n border=1><tr><td>x", 2},
        {"end tag in a comment", Cell + "<!-- </table> -->" + Cell, 2},
        {"end tag in a quoted value", Cell + "<p title='</table>' alt=\"></table>\">" + Cell, 2},
        {"end tag in an unquoted value", Cell + "<p title=</table>>" + Cell, 2},
        {"end tag in a declaration", Cell + "<![CDATA[</table>]]>" + Cell, 2},
        {"end tag in a processing instruction", Cell + "<?x </table> ?>" + Cell, 2},
        {"end tag with a blank after '</'", Cell + "</ table>" + Cell, 2},
        {"end tag of another name", Cell + "</tablex>" + Cell, 2},
        {"cell end closing past a table", Cell + Cell + "</td></td></td>" + Cell, 3},
        {"a cell outside any table", "<td>a<td><table><tr><td>x", 2},
        {"sibling cells", "<table><tr><td>a<td>b<tr><td>c</table>", 1},
        {"a quote that never closes hides the rest", Cell + "<p title=\"" + Cell, 1},
        // Tags read as the HTML reader reads them.
        {"references without ';' before tags", "&#65" + Cell + "&#x41" + Cell, 2},
        {"a quote in a value that opens none", "<p title=don't>" + Cell + Cell, 2},
        {"a quote in an attribute's name", "<p x\"y>" + Cell + Cell, 2},
        {"a quote in an end tag", "</p x='>" + Cell + Cell, 2},
        {"quoted tag names", "<\"table\"><tr><td><'table'><tr><td>", 2},
        {"references in tag names", "<t&#97;ble><tr><td><t&#x61;ble><tr><td>", 2},
        {"a table closed in its tag", "<table/>" + Cell, 1},
        {"tags in a style sheet", "<style>" + Cell + "</style>" + Cell, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Measure_Instruction_Text(c.html, true).Table_Nesting, c.tables) << c.what;
}

TEST(Instruction_Text_Bounds, ElementsCellsAndBlocksAreCounted) {
    const struct {
        const char* what;
        std::string text;
        bool rich;
        Instruction_Text_Measure expected;
    } cases[] = {
        // Unclosed paragraphs and items end one another: they do not nest.
        {"paragraphs", "<p>a<p>b<p>c", true, {0, 1, 3, 0, 4}},
        {"items", "<ul><li>a<li>b</ul>", true, {0, 2, 3, 0, 4}},
        // Headings, and items or paragraphs inside an element of their line, are not closed
        // by the next one: the HTML reader nests them.
        {"headings", "<h1>a<h2>b<h1>c", true, {0, 3, 3, 0, 4}},
        {"items in a bold run", "<ul><li><b>a<li><b>b</ul>", true, {0, 5, 5, 0, 4}},
        {"paragraphs in a bold run", "<p><b>a<p><b>b", true, {0, 2, 4, 0, 3}},
        {"inline elements nest", Repeat("<b>", 5) + "x" + Repeat("</b>", 5), true, {0, 5, 5, 0, 1}},
        {"void elements open nothing", "a<br>b<br/>c<img src=x>", true, {0, 0, 3, 0, 3}},
        {"cells", "<table><tr><td>a<td>b<th>c</table>", true, {1, 3, 5, 3, 6}},
        // Line breaks in HTML are blanks, unless the text may keep them.
        {"HTML lines", "a\nb\nc", true, {0, 0, 0, 0, 1}},
        {"preformatted lines", "<pre>a\nb\nc</pre>", true, {0, 1, 1, 0, 4}},
        {"breaks as references", "a&#10;b&#x2029;c&#65;", true, {0, 0, 0, 0, 3}},
        {"plain lines", "a\nb\r\nc\rd", false, {0, 0, 0, 0, 4}},
        {"plain separators",
         "a\xE2\x80\xA8"
         "b\xE2\x80\xA9",
         false,
         {0, 0, 0, 0, 3}},
        {"tags in plain text are text", Repeat(Cell, 20), false, {0, 0, 0, 0, 1}},
        {"elements of no name nest", "<@x><?x><1>x", true, {0, 3, 3, 0, 1}},
        // A table's places are its rows by its widest row, spanned columns and cells reaching
        // down from the rows above included.
        {"spanned columns", "<table><tr><td colspan=3>a<tr><td>b</table>", true, {1, 3, 5, 6, 6}},
        {"spanned rows",
         "<td rowspan=2>a<td>b<tr><td rowspan=2>c<td>d<tr><td>e<tr><td>f",
         true,
         {1, 3, 9, 12, 10}},
        {"style rules", "<style>p { color: red }\nb { }</style>x", true, {0, 1, 1, 0, 2, 2}},
        {"a text that ends inside a style tag", "x<style a=b", true, {0, 1, 1, 0, 2, 0}},
    };
    for (const auto& c : cases) {
        const Instruction_Text_Measure m = Measure_Instruction_Text(c.text, c.rich);
        EXPECT_EQ(m.Table_Nesting, c.expected.Table_Nesting) << c.what;
        EXPECT_EQ(m.Element_Nesting, c.expected.Element_Nesting) << c.what;
        EXPECT_EQ(m.Elements, c.expected.Elements) << c.what;
        EXPECT_EQ(m.Table_Cells, c.expected.Table_Cells) << c.what;
        EXPECT_EQ(m.Blocks, c.expected.Blocks) << c.what;
        EXPECT_EQ(m.Style_Rules, c.expected.Style_Rules) << c.what;
    }
}

// Each bound lets its last value through and refuses the next, saying which bound it is.
TEST(Instruction_Text_Bounds, EachBoundRefusesOneMoreThanItsMost) {
    const struct {
        const char* what;
        std::string at_most;
        std::string over;
        bool rich;
        std::string words;
    } cases[] = {
        {"tables", Repeat(Cell, Max_Table_Nesting), Repeat(Cell, Max_Table_Nesting + 1), true,
         "nests tables inside tables more than 6 levels deep"},
        {"elements nested", Repeat("<div>", Max_Element_Nesting),
         Repeat("<div>", Max_Element_Nesting + 1), true,
         "nests its HTML elements more than 100 levels deep"},
        {"cells", "<table><tr>" + Repeat("<td>", Max_Table_Cells),
         "<table><tr>" + Repeat("<td>", Max_Table_Cells + 1), true, "holds 1001 table cells"},
        {"elements", Repeat("<b>x</b>", Max_Elements), Repeat("<b>x</b>", Max_Elements + 1), true,
         "holds 10001 HTML elements"},
        {"paragraphs", Repeat("<p>x", Max_Text_Blocks - 1), Repeat("<p>x", Max_Text_Blocks), true,
         "holds 2001 paragraphs or lines"},
        {"plain lines", std::string(Max_Text_Blocks - 1, '\n'), std::string(Max_Text_Blocks, '\n'),
         false, "holds 2001 paragraphs or lines"},
        {"style rules", "<style>" + Repeat("p{}", 1000) + "</style>" + Repeat("<b>x</b>", 999),
         "<style>" + Repeat("p{}", 1000) + "</style>" + Repeat("<b>x</b>", 1000), true,
         "holds 1000 style rules for 1001 HTML elements"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Instruction_Text_Refusal(c.at_most, c.rich), std::nullopt) << c.what;
        const auto refused = Instruction_Text_Refusal(c.over, c.rich);
        ASSERT_TRUE(refused) << c.what;
        EXPECT_TRUE(refused->starts_with(c.words)) << *refused;
    }
}

}  // namespace
}  // namespace kolt
