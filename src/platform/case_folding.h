// Unicode case folding of UTF-8 text: two texts that differ only in the case of their letters
// fold to the same text, in every script that has cases ("ÄRGER" and "ärger", "ΣΟΦΙΑ" and
// "σοφια", "STRASSE" and "straße").
#pragma once

#include <string>
#include <string_view>

namespace kolt {

// The full case folding of the Unicode Character Database (its C and F mappings; the Turkic
// ones left out). Bytes that are no valid UTF-8 are kept as they are.
std::string Fold_Case(std::string_view text);

}  // namespace kolt
