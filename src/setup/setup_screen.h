// The researcher's setup screen: the stimuli and settings of an experiment, the interlocks
// of its options, and START, which checks the entries, takes them into Experiment_Settings
// and writes the heads of the output files. The layout and the interlocks have files of their
// own (setup_screen_layout.cpp, setup_screen_interlocks.cpp); setup_screen.cpp holds the
// screen's events and START.
#pragma once

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "model/experiment.h"
#include "model/screen.h"

namespace kolt {

// The setup screen's controls that its logic, the settings file and the tests name. The view
// gives each widget its control's name as objectName, so these strings are what the widgets
// are found by; the names of the option buttons, check boxes and lists mean nothing on their
// own, hence a constant that says what each one is.
namespace Setup_Controls {
// Order of the pairs.
inline constexpr const char* Consistent_First_Option = "Option1";
inline constexpr const char* Inconsistent_First_Option = "Option2";
// Kinds of stimuli.
inline constexpr const char* Word_Samples_Option = "Option14";
inline constexpr const char* Picture_Samples_Option = "Option15";
inline constexpr const char* Word_Targets_Option = "Option3";
inline constexpr const char* Picture_Targets_Option = "Option4";
// The longest runs of the trial order and of the response options' positions.
inline constexpr const char* Trial_Type_Run_Option = "Option5";
inline constexpr const char* Sample_Run_Option = "Option6";
inline constexpr const char* Trial_Type_Run_List = "Combo1";
inline constexpr const char* Sample_Run_List = "Combo2";
inline constexpr const char* Fixed_Positions_Option = "Option7";
inline constexpr const char* Moving_Positions_Option = "Option8";
inline constexpr const char* Position_Run_List = "Combo3";
// Number of test blocks.
inline constexpr const char* Two_Test_Blocks_Option = "Option9";
inline constexpr const char* Four_Test_Blocks_Option = "Option10";
inline constexpr const char* Six_Test_Blocks_Option = "Option11";
// Latency feedback.
inline constexpr const char* No_Feedback_Option = "Option12";
inline constexpr const char* Feedback_Option = "Option13";
inline constexpr const char* Feedback_From_Second_Pair_Option = "Option16";
// Practice blocks and the raw latency summary.
inline constexpr const char* Practice_Blocks_Option = "Option17";
inline constexpr const char* No_Practice_Blocks_Option = "Option18";
inline constexpr const char* No_Raw_Summary_Option = "Option19";
inline constexpr const char* Raw_Summary_Option = "Option20";
// The training block and the incompatible task.
inline constexpr const char* Training_Check = "Check1";
inline constexpr const char* Incompatible_Task_Check = "Check2";
inline constexpr const char* Incompatible_Task_Sequence_Check = "Check3";
// Text boxes and buttons.
inline constexpr const char* Subject_Name_Box = "Subject_Name_Box";
inline constexpr const char* Left_Response_Box = "Response1_text_box";
inline constexpr const char* Right_Response_Box = "Response2_text_box";
inline constexpr const char* Consistent_Rule_Box = "Consistent_Rule_Box";
inline constexpr const char* Inconsistent_Rule_Box = "Inconsistent_Rule_Box";
inline constexpr const char* Feedback_Message_Box = "Latency_Feedback_Message_Box";
inline constexpr const char* Feedback_Delay_Box = "Latency_Feedback_Delay_Box";
inline constexpr const char* Min_Percent_Correct_Box = "Min_Percent_Correct_Box";
inline constexpr const char* Max_Median_Latency_Box = "Max_Median_Latency_Box";
inline constexpr const char* Max_Exposures_Box = "Max_Exposures_Box";
inline constexpr const char* Start_Button = "Start_Experiment";
inline constexpr const char* Save_File_Name_Box = "Save_File_Name";
inline constexpr const char* Save_File_Button = "Save_File_Button";
inline constexpr const char* Load_File_Name_Box = "Read_File_Name";
inline constexpr const char* Load_File_Button = "Load_File_Button";

// The pair order and the number of test blocks: the training block runs alone, so it clears and
// locks these options.
inline constexpr const char* Training_Excluded_Options[] = {
    Consistent_First_Option, Inconsistent_First_Option, Two_Test_Blocks_Option,
    Four_Test_Blocks_Option, Six_Test_Blocks_Option};
}  // namespace Setup_Controls

class Setup_Screen : public Screen {
  public:
    explicit Setup_Screen(Experiment& experiment);

    void Load() override;
    void Click(const std::string& name) override;

    // Changes made by the program run the same click handling as the researcher's clicks;
    // a change to the state a control already has runs nothing.
    void Set_Checked(const std::string& check_box, bool checked);
    void Select_Option(const std::string& option_button);
    void Deselect_Option(const std::string& option_button);

    // START: true when the experiment started (the heads are written and the screen is done).
    bool Start_Experiment();

    // Runs after a successful START: the program goes on to the instruction screen.
    void On_Started(std::function<void()> handler) { on_started_ = std::move(handler); }

    // The names of the stimulus boxes of a list (1 to 12), of the setup screen's own naming.
    static std::string Sample1_Box(int row);
    static std::string Sample2_Box(int row);
    static std::string Target1_Box(int row);
    static std::string Target2_Box(int row);

    // The items of a drop-down list.
    static std::vector<std::string> List_Items(const std::string& list);
    // The code a list's text stands for, or nothing when the text is none of its items.
    static std::optional<int> List_Code(const std::string& list, const std::string& text);
    // The item of a list that stands for a code, or nothing when no item does.
    static std::optional<std::string> List_Item(const std::string& list, int code);

    // The name a researcher knows a text box by, for alerts.
    std::string Box_Label(const std::string& box) const;

    // The three practice criteria as numbers, or the first box whose text is none.
    struct Criteria {
        double Min_Percent_Correct = 0;
        double Max_Median_Latency = 0;
        std::int16_t Max_Exposures = 0;
    };
    std::variant<Criteria, std::string> Read_Criteria() const;

  protected:
    Experiment& experiment_;
    Experiment_Settings& settings_;

    // Shows a stopping or advisory message box of START ("Alert", Cancel / Try Again / Continue).
    void Start_Alert(const std::string& text);
    const std::string& Text(const std::string& box) const { return (*this)[box].Text; }
    bool Empty(const std::string& box) const { return Text(box).empty(); }
    bool Selected(const std::string& option) const { return (*this)[option].Checked; }

  private:
    // The layout: every control of the screen with its place and look.
    void Build_Controls();

    // The interlocks: what a click on an option or a check box changes elsewhere on the screen.
    void Option_Clicked(const std::string& name);
    void Check_Box_Clicked(const std::string& name);

    // START's stages, in the order they run. A stage that finds an entry missing or unusable
    // shows why and returns false; what the stages before it took stays taken.
    void Take_Check_Boxes();
    bool Take_Stimuli_And_Choices();
    bool Check_Stimulus_Pictures();
    bool Take_Criteria();
    bool Take_Runs_Positions_And_Test_Blocks();
    void Take_Texts();
    void Decide_Number_Of_Samples();
    void Write_File_Heads();
    bool Stimuli_Fill_One_N() const;
    std::vector<std::string> Texts_Start_Takes() const;

    std::function<void()> on_started_;
};

}  // namespace kolt
