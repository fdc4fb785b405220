#include "app/block_flow.h"

#include "app/experiment_flow.h"
#include "block/block_screen_parameters.h"

namespace kolt {

namespace {

// A block's results against the criteria; a result never set counts as 0.
bool Meets_Criteria(const Experiment_Settings& settings, const std::optional<std::int16_t>& percent,
                    const std::optional<std::int32_t>& median) {
    return static_cast<double>(percent.value_or(0)) >= settings.Min_Percent_Correct &&
           static_cast<double>(median.value_or(0)) <= settings.Max_Median_Latency;
}

}  // namespace

bool Practice_Pair_Passes(const Experiment_Settings& settings, const Practice_State& practice) {
    return Meets_Criteria(settings, practice.Consistent_Practice_Percent,
                          practice.Consistent_Practice_Median) &&
           Meets_Criteria(settings, practice.Inconsistent_Practice_Percent,
                          practice.Inconsistent_Practice_Median);
}

Block_Hand_Over Next_Screen_After_Block(const Experiment_Settings& settings,
                                        const Practice_State& practice, Block_Key finished) {
    const Block_Screen_Parameters& row = Parameters_Of(finished);
    const Successor next = settings.Consistent_First == 1 ? row.Next_If_Consistent_First
                                                          : row.Next_If_Inconsistent_First;
    const bool last_exposure = practice.Exposure_Count == settings.Max_Exposures;
    switch (next.Kind) {
        case Successor_Kind::Block:
            return {{Screen_Id::Block, next.Block}, false};
        case Successor_Kind::Lock:
            return {{Screen_Id::Lock}, false};
        case Successor_Kind::Practice_Criteria:
            if (Practice_Pair_Passes(settings, practice)) {
                // START accepts only 2, 4 or 6 test blocks; without a test block the
                // experiment is over.
                if (const auto test = First_Test_Block(settings))
                    return {{Screen_Id::Block, *test}, false};
                return {{Screen_Id::Lock}, false};
            }
            if (last_exposure) return {{Screen_Id::Lock}, true};
            return {{Screen_Id::Practise_Again_Practice}, true};
        case Successor_Kind::Training_Criteria:
            // The training block keeps its results where the consistent practice block does.
            if (last_exposure || Meets_Criteria(settings, practice.Consistent_Practice_Percent,
                                                practice.Consistent_Practice_Median))
                return {{Screen_Id::Lock}, true};
            return {{Screen_Id::Practise_Again_Training}, true};
    }
    return {{Screen_Id::Lock}, false};
}

}  // namespace kolt
