/*
 * Runs Record_Reader over whole texts, gathering items until the end or the first refusal. Records
 * come back as one flat list, since a line end only separates items.
 */
#include "model/record_reader.h"

#include <gtest/gtest.h>

#include <vector>

namespace kolt {
namespace {

std::optional<std::vector<Item>> Read_All(std::string_view text) {
    Record_Reader reader(text);
    std::vector<Item> items;
    while (!reader.At_End()) {
        auto item = reader.Next();
        // One bad item discards those already read: "1,2x" gives nothing, not a lone 1.
        if (!item) return std::nullopt;
        items.push_back(*item);
    }
    return items;
}

TEST(Record_Reader, ReadsBackWhatTheWriterWrites) {
    const Record record{" a, b ", "",     Item(), std::int64_t{-12}, 2000.0, 0.25,
                        1e-06,    "last", Item()};
    const auto items = Read_All(Format_Record(record) + Format_Record({"next", 7}));
    ASSERT_TRUE(items);
    Record expected = record;
    expected[4] = Item(std::int64_t{2000});  // a whole double reads back as a whole number
    expected.push_back("next");
    expected.push_back(7);
    EXPECT_EQ(*items, expected);
}

TEST(Record_Reader, LineEndsSeparateItemsAsCommasDo) {
    // The comma after 2 leaves one empty item, ended by its line end; the blank line that follows
    // adds none.
    const auto items = Read_All("\"a\"\r\n\"b\",1\n2,\r\n\r\n  \"c\" ");
    ASSERT_TRUE(items);
    EXPECT_EQ(*items, (std::vector<Item>{"a", "b", 1, 2, Item(), "c"}));
    EXPECT_EQ(Read_All("\r\n\r\n")->size(), 0u);
}

TEST(Record_Reader, RefusesMalformedItems) {
    for (const char* text : {"abc", "\"open", "\"a\"b\",1", "1,2x", "+-3", "nan", "--1"}) {
        EXPECT_FALSE(Read_All(text)) << text;
    }
}

}  // namespace
}  // namespace kolt
