#include "platform/case_mapping.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/case_mapping_table.h"

namespace kolt {
namespace {

TEST(Case_Mapping, CapitalsAndSmallLettersInEveryScript) {
    const struct {
        const char* text;
        const char* capitals;
        const char* small;
    } cases[] = {
        {"QotB-7 x", "QOTB-7 X", "qotb-7 x"},
        {"Ärger", "ÄRGER", "ärger"},
        {"ΣΟΦΟΣ", "ΣΟΦΟΣ", "σοφος"},  // a sigma that ends a word is the final one
        {"ΣΟΦΟΣ ΣΟΦΙΑ", "ΣΟΦΟΣ ΣΟΦΙΑ", "σοφος σοφια"},
        {"Σ", "Σ", "σ"},                  // a sigma alone ends no word
        {"straße", "STRASSE", "straße"},  // one letter to two capitals
        {"ﬁx", "FIX", "ﬁx"},              // a ligature's capitals are its letters
        {"İ", "İ", "i\u0307"},            // the capital dotted I keeps its dot
        {"Пароль", "ПАРОЛЬ", "пароль"},
        {"\U00010400\U00010428", "\U00010400\U00010400", "\U00010428\U00010428"},  // Deseret
        {"日本", "日本", "日本"},                                                  // no cases
        {"a\xFF"
         "B\xC3",
         "A\xFF"
         "B\xC3",
         "a\xFF"
         "b\xC3"},  // bytes that are no UTF-8 stay as they are
    };
    for (const auto& c : cases) {
        EXPECT_EQ(In_Capitals(c.text), c.capitals) << c.text;
        EXPECT_EQ(In_Small_Letters(c.text), c.small) << c.text;
    }
}

// The mapping looks code points up by halving: a table out of order would miss some of them.
TEST(Case_Mapping, TheTablesAreInCodePointOrder) {
    const auto by_code = [](auto& a, auto& b) { return a.From < b.From; };
    EXPECT_TRUE(std::is_sorted(case_mapping::To_Capitals.begin(), case_mapping::To_Capitals.end(),
                               by_code));
    EXPECT_TRUE(std::is_sorted(case_mapping::To_Small_Letters.begin(),
                               case_mapping::To_Small_Letters.end(), by_code));
}

}  // namespace
}  // namespace kolt
