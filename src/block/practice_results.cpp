// The practice criteria's bookkeeping: the results a practice or training block clears as it
// loads, and keeps from its scores at its feedback.
#include "block/block_screen.h"

namespace kolt {

void Block_Screen::Reset_Own_Practice_Results() {
    Practice_State& practice = experiment_.Practice;
    const Experiment_Settings& settings = experiment_.Settings;
    switch (row_.Stage) {
        case Block_Stage::Practice:
            // The block that begins a practice pair by the order setting counts the pair.
            if (row_.Rule == Block_Rule::Consistent) {
                practice.Consistent_Practice_Percent = 0;
                practice.Consistent_Practice_Median = 0;
                if (settings.Consistent_First == 1) ++practice.Exposure_Count;
            } else {
                practice.Inconsistent_Practice_Percent = 0;
                practice.Inconsistent_Practice_Median = 0;
                if (settings.Inconsistent_First == 1) ++practice.Exposure_Count;
            }
            break;
        case Block_Stage::Training:
            practice.Consistent_Practice_Percent = 0;
            practice.Consistent_Practice_Median = 0;
            ++practice.Exposure_Count;
            break;
        case Block_Stage::Test:
            break;
    }
}

void Block_Screen::Keep_Practice_Results() {
    Practice_State& practice = experiment_.Practice;
    const bool consistent_results =
        row_.Stage == Block_Stage::Training ||
        (row_.Stage == Block_Stage::Practice && row_.Rule == Block_Rule::Consistent);
    const bool inconsistent_results =
        row_.Stage == Block_Stage::Practice && row_.Rule == Block_Rule::Inconsistent;
    if (consistent_results) {
        practice.Consistent_Practice_Percent = state_.Percent_Correct;
        practice.Consistent_Practice_Median = state_.Median_Latency_Ms;
    }
    if (inconsistent_results) {
        practice.Inconsistent_Practice_Percent = state_.Percent_Correct;
        practice.Inconsistent_Practice_Median = state_.Median_Latency_Ms;
    }
}

}  // namespace kolt
