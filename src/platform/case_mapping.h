// A UTF-8 text in capitals or in small letters, in every script that has cases ("ärger" and
// "ÄRGER", "σοφος" and "ΣΟΦΟΣ", "straße" and "STRASSE").
#pragma once

#include <string>
#include <string_view>

namespace kolt {

// The Unicode Character Database's mappings that hold in every language (a Greek capital sigma
// at the end of a word becomes the final small sigma). Bytes that are no valid UTF-8 are kept as
// they are.
std::string In_Capitals(std::string_view text);
std::string In_Small_Letters(std::string_view text);

}  // namespace kolt
