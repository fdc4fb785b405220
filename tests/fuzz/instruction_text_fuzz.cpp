// The instruction text's bounds on any bytes, as rich text and as plain: the scan ends, and a
// text it refuses is refused in words.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "screens/instruction_text_bounds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const bool rich : {true, false}) {
        const kolt::Instruction_Text_Measure measure = kolt::Measure_Instruction_Text(text, rich);
        if (measure.Elements < 0 || measure.Blocks < 0 || measure.Table_Cells < 0 ||
            measure.Style_Rules < 0 || measure.Element_Nesting < 0 || measure.Table_Nesting < 0)
            std::abort();
        const auto refusal = kolt::Instruction_Text_Refusal(text, rich);
        if (refusal && refusal->empty()) std::abort();
    }
    return 0;
}
