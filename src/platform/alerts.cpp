/*
 * Steps through the text by code points up to a line break or the limit, then quotes that part.
 */
#include "platform/alerts.h"

#include "platform/text_files.h"

namespace kolt {

std::string Quoted_In_Alert(std::string_view text) {
    std::size_t at = 0;
    for (std::size_t characters = 0; at < text.size() && characters < Alert_Quote_Characters;
         ++characters) {
        if (text[at] == '\r' || text[at] == '\n') break;
        (void)Next_Code_Point(text, at);
    }
    std::string quoted = "\"" + std::string(text.substr(0, at));
    // Text that ends exactly at the limit gets no mark.
    if (at < text.size()) quoted += "\u2026";
    return quoted + "\"";
}

}  // namespace kolt
