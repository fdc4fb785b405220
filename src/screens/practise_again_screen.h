// The practise-again screens between a practice that missed the criteria and its repetition:
// they show the criteria and the last results, and their button starts the practice again
// (the pair that begins with the block of the order setting, or the training block).
#pragma once

#include <functional>

#include "model/block_key.h"
#include "model/experiment.h"
#include "model/screen.h"

namespace kolt {

// The practise-again screen's controls, as the logic and the tests name them; the view gives each
// widget its control's name as objectName.
namespace Practise_Again_Controls {
inline constexpr const char* Criteria_Percent_Label = "Label2";
inline constexpr const char* Criteria_Median_Label = "Label3";
inline constexpr const char* Results_Heading = "Label4";
inline constexpr const char* Results_Percent_Label = "Label5";
inline constexpr const char* Results_Median_Label = "Label6";
inline constexpr const char* Incompatible_Task_Warning = "IT_Warning";
inline constexpr const char* Practise_Again_Button = "Command1";
}  // namespace Practise_Again_Controls

enum class Practise_Again_Kind {
    Practice,  // after a failed practice pair
    Training,  // after a failed training block
};

class Practise_Again_Screen : public Screen {
  public:
    Practise_Again_Screen(Experiment& experiment, Practise_Again_Kind kind);

    void Load() override;
    void Click(const std::string& name) override;
    // The button has the focus, so the space bar presses it.
    void Key_Press(const Key_Event& key) override;
    bool Holds_Participant() const override { return true; }

    // The block screen the button opens.
    Block_Key Next_Block() const;
    // Runs when the button is pressed, with the block screen to open.
    void On_Practise_Again(std::function<void(Block_Key)> handler) {
        on_practise_again_ = std::move(handler);
    }

  private:
    Experiment& experiment_;
    Practise_Again_Kind kind_;
    std::function<void(Block_Key)> on_practise_again_;
};

}  // namespace kolt
