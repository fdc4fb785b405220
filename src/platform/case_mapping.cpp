/*
 * Both public functions run one mapping routine over different tables, and the small-letter one
 * also turns on the sigma rule. The text is first split into pieces, since that rule looks at the
 * neighbours on both sides, and then written out in order. Lookups are binary searches, so the
 * tables must stay sorted by From.
 */
#include "platform/case_mapping.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/case_mapping_table.h"
#include "platform/text_files.h"

namespace kolt {
namespace {

using case_mapping::Mapping;

// The result points into the table itself; null means that the code point has no mapping there.
template <std::size_t N>
const Mapping* Find(const std::array<Mapping, N>& table, char32_t code) {
    const auto at = std::lower_bound(table.begin(), table.end(), code,
                                     [](const Mapping& m, char32_t c) { return m.From < c; });
    return at != table.end() && at->From == code ? &*at : nullptr;
}

// A letter with a capital or a small form: what makes a sigma the end of a word.
bool Cased(char32_t code) {
    return Find(case_mapping::To_Capitals, code) || Find(case_mapping::To_Small_Letters, code);
}

constexpr char32_t Capital_Sigma = 0x03A3;
constexpr char32_t Final_Sigma = 0x03C2;

template <std::size_t N>
std::string Mapped(std::string_view text, const std::array<Mapping, N>& table, bool small) {
    // Code points, or none for a byte that is no UTF-8 (kept as it stands).
    struct Piece {
        std::optional<char32_t> code;
        std::string_view bytes;
    };
    std::vector<Piece> pieces;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        const auto code = Next_Code_Point(text, at);
        pieces.push_back({code, text.substr(start, at - start)});
    }
    // False past the end and for invalid bytes, so a sigma before either can end a word.
    const auto cased = [&](std::size_t i) {
        return i < pieces.size() && pieces[i].code && Cased(*pieces[i].code);
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& piece = pieces[i];
        if (!piece.code) {
            out.append(piece.bytes);
            continue;
        }
        // In ΣΟΦΟΣ the first sigma has i == 0 and goes to the table; the last follows a cased Ο
        // with nothing after it, so it becomes ς. A sigma standing alone goes to the table too.
        if (small && *piece.code == Capital_Sigma && i > 0 && cased(i - 1) && !cased(i + 1)) {
            Append_Utf8(out, Final_Sigma);
            continue;
        }
        const Mapping* mapping = Find(table, *piece.code);
        if (!mapping) {
            Append_Utf8(out, *piece.code);
            continue;
        }
        for (const std::uint32_t to : mapping->To)
            if (to != 0) Append_Utf8(out, to);
    }
    return out;
}

}  // namespace

std::string In_Capitals(std::string_view text) {
    return Mapped(text, case_mapping::To_Capitals, false);
}

std::string In_Small_Letters(std::string_view text) {
    return Mapped(text, case_mapping::To_Small_Letters, true);
}

}  // namespace kolt
