#include "model/record.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <locale>

namespace kolt {
namespace {

TEST(Record, WritesEachItemKind) {
    const Record record{"Sample 1",
                        "",
                        6,
                        -12,
                        2000.0,
                        0.25,
                        Item(),
                        std::optional<std::string>{},
                        std::optional<std::string>{" a, b "}};
    EXPECT_EQ(Format_Record(record), "\"Sample 1\",\"\",6,-12,2000,0.25,,,\" a, b \"\r\n");
}

TEST(Record, EmptyRecordAndUnsetOnlyRecordAreEmptyLines) {
    EXPECT_EQ(Format_Record({}), "\r\n");
    EXPECT_EQ(Format_Record({Item()}), "\r\n");
    EXPECT_EQ(Format_Record({""}), "\"\"\r\n");
}

TEST(Record, TextIsWrittenUnescaped) {
    EXPECT_EQ(Format_Record({"Max median \"latency\""}), "\"Max median \"latency\"\"\r\n");
}

TEST(Record, NumbersTakeTheShortestFormThatReadsBack) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {80, "80"},
        {2000, "2000"},
        {-3, "-3"},
        {0.5, "0.5"},
        {-0.5, "-0.5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3.0, "0.3333333333333333"},
        {12345.678, "12345.678"},
        {0.00001, "0.00001"},
        {0.000001, "1e-06"},
        {1e14, "100000000000000"},
        {1e15, "1e+15"},
        {-0.0, "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Format_Number(c.value), c.text) << c.value;
        EXPECT_EQ(std::strtod(Format_Number(c.value).c_str(), nullptr), c.value);
    }
}

// A single-precision number (the training block's reading time) in the shortest form that
// reads back to the same single, not the long decimal of its exact value.
TEST(Record, SinglePrecisionNumbersTakeTheirOwnShortestForm) {
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {1535.15625f, "1535.1562"},  // "1535.15625" as a double
        {2343.75f, "2343.75"},
        {1001.00006f, "1001.00006"},
        {0.1f, "0.1"},  // "0.10000000149011612" as a double
        {1500.0f, "1500"},
        {1e-6f, "1e-06"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Format_Item(c.value), c.text) << c.value;
        EXPECT_EQ(std::strtof(Format_Item(c.value).c_str(), nullptr), c.value);
    }
}

TEST(Record, NumbersKeepThePointUnderADecimalCommaLocale) {
    const char* found = nullptr;
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "C.UTF-8"}) {
        if (std::setlocale(LC_ALL, name)) {
            found = name;
            break;
        }
    }
    std::locale::global(std::locale::classic());
    // Even where no decimal-comma locale is installed, a global C++ locale with a comma must
    // not reach the records.
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    std::locale::global(std::locale(std::locale::classic(), new Comma));
    EXPECT_EQ(Format_Record({"x", 0.25, 1234.5}), "\"x\",0.25,1234.5\r\n") << (found ? found : "");
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace kolt
