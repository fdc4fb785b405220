// The nine block screens, in the fixed order of every cross-block table, and the pairs.
#pragma once

namespace kolt {

enum class Block_Key {
    Con_Prac,
    Incon_Prac,
    Con_Test1,
    Incon_Test1,
    Con_Test2,
    Incon_Test2,
    Con_Test3,
    Incon_Test3,
    Training,
};

inline constexpr int Block_Key_Count = 9;

enum class Pair_Key { Prac, Test1, Test2, Test3 };

}  // namespace kolt
