#include "platform/alerts.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text_files.h"

namespace kolt {
namespace {

// An alert quotes a line's worth of a researcher's text, counted in characters, never cutting
// one in two; a text that fits is quoted whole.
TEST(Quoted_In_Alert, QuotesALinesWorthCutBetweenCharacters) {
    const std::string fits(Alert_Quote_Characters, 'a');
    std::string faces;  // four bytes each
    for (std::size_t i = 0; i <= Alert_Quote_Characters; ++i) faces += "\U0001F600";
    const struct {
        std::string text;
        std::string quoted;
    } cases[] = {
        {"", "\"\""},
        {"7", "\"7\""},
        {fits, "\"" + fits + "\""},
        {fits + "b", "\"" + fits + "\u2026\""},
        {faces, "\"" + faces.substr(0, 4 * Alert_Quote_Characters) + "\u2026\""},
        {"first\nsecond", "\"first\u2026\""},
        {"first\r\nsecond", "\"first\u2026\""},
    };
    for (const auto& c : cases) {
        const std::string quoted = Quoted_In_Alert(c.text);
        EXPECT_EQ(quoted, c.quoted) << c.text.size();
        EXPECT_TRUE(Valid_Utf8(quoted)) << c.text.size();
    }
}

}  // namespace
}  // namespace kolt
