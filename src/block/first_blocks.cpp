#include "block/first_blocks.h"

namespace kolt {

std::optional<Block_Key> First_Block_Screen(const Experiment_Settings& s) {
    if (s.Training_Block == 1) return Block_Key::Training;
    const bool consistent = s.Consistent_First == 1;
    if (!consistent && s.Inconsistent_First != 1) return std::nullopt;
    if (s.No_Practice_Blocks == 0) return consistent ? Block_Key::Con_Prac : Block_Key::Incon_Prac;
    return First_Test_Block(s);
}

std::optional<Block_Key> First_Test_Block(const Experiment_Settings& s) {
    const bool consistent = s.Consistent_First == 1;
    // Six test blocks begin with the first test pair, four with the second, two with the last.
    switch (s.Number_Of_Test_Blocks) {
        case 6:
            return consistent ? Block_Key::Con_Test1 : Block_Key::Incon_Test1;
        case 4:
            return consistent ? Block_Key::Con_Test2 : Block_Key::Incon_Test2;
        case 2:
            return consistent ? Block_Key::Con_Test3 : Block_Key::Incon_Test3;
        default:
            return std::nullopt;
    }
}

}  // namespace kolt
