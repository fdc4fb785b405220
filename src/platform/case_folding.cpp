/*
 * Folds a text one code point at a time by binary search in two tables, full folds before simple
 * ones, so both tables must stay sorted by From.
 */
#include "platform/case_folding.h"

#include <algorithm>

#include "platform/case_folding_table.h"
#include "platform/text_files.h"

namespace kolt {

std::string Fold_Case(std::string_view text) {
    using namespace case_folding;
    std::string folded;
    folded.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        const auto code = Next_Code_Point(text, at);
        if (!code) {
            // The loop relies on `at` having moved on here too; the bytes passed over are copied
            // unchanged.
            folded.append(text.substr(start, at - start));
            continue;
        }
        const auto full =
            std::lower_bound(Full_Folds.begin(), Full_Folds.end(), *code,
                             [](const Full_Fold& fold, char32_t c) { return fold.From < c; });
        if (full != Full_Folds.end() && full->From == *code) {
            // One code point may become several, as ß becomes "ss"; zero entries fill unused
            // places and are skipped.
            for (const std::uint32_t to : full->To)
                if (to != 0) Append_Utf8(folded, to);
            continue;
        }
        const auto simple =
            std::lower_bound(Simple_Folds.begin(), Simple_Folds.end(), *code,
                             [](const Simple_Fold& fold, char32_t c) { return fold.From < c; });
        Append_Utf8(folded,
                    simple != Simple_Folds.end() && simple->From == *code ? simple->To : *code);
    }
    return folded;
}

}  // namespace kolt
