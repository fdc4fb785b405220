// Expected output files kept in tests/data/golden (CR LF line ends included), and counting in
// what the program wrote. Header-only: the folder of the expected files is known to the core
// tests alone.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>

namespace kolt::test {

// The whole content of the expected file `name`; a missing file fails the test.
inline std::string Golden(const std::string& name) {
    std::ifstream file(std::string(KOLT_GOLDEN_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(file) << name;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// How often `part` stands in `text`, overlapping places counted.
inline std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

}  // namespace kolt::test
