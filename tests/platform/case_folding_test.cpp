#include "platform/case_folding.h"

#include <gtest/gtest.h>

#include "platform/case_folding_table.h"

namespace kolt {
namespace {

TEST(Fold_Case, TextsThatDifferInCaseOnlyFoldAlike) {
    const struct {
        const char* text;
        const char* folded;
    } cases[] = {
        {"QOTB-7 x", "qotb-7 x"},
        {"ÄRGER", "ärger"},
        {"ärger", "ärger"},
        {"ΣΟΦΙΑ", "σοφια"},
        {"σοφιας", "σοφιασ"},   // the final sigma is a small sigma
        {"STRAẞE", "strasse"},  // the capital sharp s
        {"straße", "strasse"},  // one letter folds to two
        {"ﬁx", "fix"},          // a ligature to its letters
        {"İ", "i\u0307"},       // the capital dotted I keeps its dot
        {"ПАРОЛЬ", "пароль"},
        {"\U00010400", "\U00010428"},  // beyond the first 65,536 code points (Deseret)
        {"日本", "日本"},              // no cases
        {"A\xFF"
         "B\xC3",
         "a\xFF"
         "b\xC3"},  // bytes that are no UTF-8 stay as they are
    };
    for (const auto& c : cases) EXPECT_EQ(Fold_Case(c.text), c.folded) << c.text;
}

// The folding looks code points up by halving: a table out of order would miss some of them.
TEST(Fold_Case, TheTablesAreInCodePointOrder) {
    using namespace case_folding;
    EXPECT_TRUE(std::is_sorted(Simple_Folds.begin(), Simple_Folds.end(),
                               [](auto& a, auto& b) { return a.From < b.From; }));
    EXPECT_TRUE(std::is_sorted(Full_Folds.begin(), Full_Folds.end(),
                               [](auto& a, auto& b) { return a.From < b.From; }));
}

}  // namespace
}  // namespace kolt
