#include "app/block_flow.h"

#include "block/block_screen_parameters.h"
#include "block/first_blocks.h"
#include "data/block_data.h"
#include "data/raw_latency_summary.h"
#include "model/experiment.h"
#include "scoring/scoring_chain.h"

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

void Write_Block_Records(Experiment& experiment, Block_Key block, Block_State& state) {
    const Block_Screen_Parameters& row = Parameters_Of(block);
    // Everything below goes to the data file in one append when the writer closes; a refused
    // append is kept for the file's next write.
    Output_Writer data(experiment.Files, Data_File_Name);
    Write_Block_Data(data, experiment, block, state);
    const bool ends_pair = Ends_Its_Pair(experiment.Settings, block);
    if (row.Stage == Block_Stage::Practice && ends_pair) {
        Write_Raw_Latencies_By_Type(data, experiment, Listed_Blocks::Practice_Pair);
        // The practice scoring's last step closes the data file.
        Score_Practice_Pair(experiment, block, data);
    }
    if (row.Pair == Pair_Key::Test3 && ends_pair) {
        // The end of the test phase: the raw latency summary table in its own file, then the
        // test blocks' listing and scoring, whose last step closes the data file, and the
        // summary file.
        if (experiment.Settings.Produce_Raw_Summary == 1) Write_Raw_Latency_Summary(experiment);
        Score_Last_Test_Pair(experiment, block, data);
    }
    data.Close();
}

Block_End_Plan Block_End::Plan(Block_Key block) const {
    const Block_Hand_Over hand_over =
        Next_Screen_After_Block(experiment_.Settings, experiment_.Practice, block);
    return {hand_over.Next.Id == Screen_Id::Lock, hand_over.Open_Before_Data};
}

void Block_End::Block_Ended(Block_Key block, Block_State& state) {
    const Block_Hand_Over hand_over =
        Next_Screen_After_Block(experiment_.Settings, experiment_.Practice, block);
    if (hand_over.Open_Before_Data) {
        open_(hand_over.Next);
        write_records_(experiment_, block, state);
    } else {
        write_records_(experiment_, block, state);
        open_(hand_over.Next);
    }
}

}  // namespace kolt
