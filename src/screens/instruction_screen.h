// The instruction screen between the setup screen and the first block: the researcher loads
// the participant's instructions into the text box, runs the sequence set-up when the settings
// call for pre-built block sequences, prepares the screen for the participant, and the start
// button opens the first block screen.
#pragma once

#include <functional>
#include <string>

#include "model/block_key.h"
#include "model/experiment.h"
#include "model/screen.h"

namespace kolt {

// The instruction screen's controls, as the logic and the tests name them; the view gives each
// widget its control's name as objectName.
namespace Instruction_Controls {
inline constexpr const char* Instruction_Box = "RichTextBox1";
inline constexpr const char* File_Name_Box = "Text1";  // the instruction file's name
inline constexpr const char* Load_File_Button = "Command1";
inline constexpr const char* Progress_Bar = "ProgressBar1";  // the sequence set-up's progress
inline constexpr const char* Set_Up_Button = "Command4";     // sets up the block sequences
inline constexpr const char* Prepare_Button = "Command2";    // prepares it for the participant
inline constexpr const char* Start_Task_Button = "Command3";
}  // namespace Instruction_Controls

class Instruction_Screen : public Screen {
  public:
    explicit Instruction_Screen(Experiment& experiment);

    void Load() override;
    void Click(const std::string& name) override;
    // The window stays while the set-up builds the sequences or an instruction file is tried
    // (the view repaints meanwhile), and once it is prepared for the participant, who must not
    // reach the desktop from it.
    bool Close_Requested() override { return !building_ && !checking_ && !prepared_; }
    bool Holds_Participant() const override { return prepared_; }

    // Runs when the task starts, with the first block screen to open.
    void On_Task_Started(std::function<void(Block_Key)> handler) {
        on_task_started_ = std::move(handler);
    }

    static std::string Picture_Box(int i) { return "Picture" + std::to_string(i); }

  private:
    void Load_Instruction_File();
    void Set_Up_Sequences();
    void Prepare_For_Participant();
    void Start_Task();
    void Alert(const std::string& text, Alert_Buttons buttons);

    Experiment& experiment_;
    std::function<void(Block_Key)> on_task_started_;
    bool building_ = false;
    bool checking_ = false;
    bool prepared_ = false;
};

}  // namespace kolt
