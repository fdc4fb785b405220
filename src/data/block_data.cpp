#include "data/block_data.h"

namespace kolt {

void Write_Block_Data(Experiment& experiment, Block_Key block, Block_State& state) {
    (void)experiment;
    (void)block;
    (void)state;
}

}  // namespace kolt
