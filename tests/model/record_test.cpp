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

// A single-precision number (the training block's reading time) with the digits a single
// holds: its shortest form when that has at most seven, else its seven-digit rounding, laid
// out like a double.
TEST(Record, SinglePrecisionNumbersTakeAtMostSevenDigits) {
    // The reading time as the training clock forms it: single-precision seconds times 1000.
    const auto product = [](double seconds) { return 1000.0f * static_cast<float>(seconds); };
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {product(0.502), "502"},     // 501.99997 in its shortest form
        {product(0.127), "127"},     // 127.00001
        {product(1.001), "1001"},    // 1001.00006
        {product(64.004), "64004"},  // 64003.996
        {1535.15625f, "1535.156"},
        {999.99994f, "999.9999"},
        {2343.75f, "2343.75"},
        {-0.25f, "-0.25"},
        {0.1f, "0.1"},  // "0.10000000149011612" as a double
        {0.00012345679f, "0.0001234568"},
        {0.00001f, "0.00001"},
        {1e-6f, "1e-06"},
        {12345678.0f, "12345680"},  // a single holds no eighth digit
        {-0.0f, "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(Format_Item(c.value), c.text) << c.value;

    // Every whole millisecond of reading time up to two minutes reads as itself.
    for (int ms = 1; ms <= 120000; ++ms)
        ASSERT_EQ(Format_Item(product(ms / 1000.0)), std::to_string(ms));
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
    EXPECT_EQ(Format_Record({"x", 0.25, 1234.5, 502.5f}), "\"x\",0.25,1234.5,502.5\r\n")
        << (found ? found : "");
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace kolt
