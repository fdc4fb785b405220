// The researcher's setup screen: the stimuli and settings of an experiment, the interlocks
// of its options, and START, which checks the entries, takes them into Experiment_Settings
// and writes the heads of the output files.
#pragma once

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "model/experiment.h"
#include "model/screen.h"

namespace kolt {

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
    void Build_Controls();
    void Option_Clicked(const std::string& name);
    void Check_Box_Clicked(const std::string& name);
    bool Stimuli_Fill_One_N() const;
    std::vector<std::string> Texts_Start_Takes() const;
    void Take_Texts();
    void Decide_Number_Of_Samples();

    std::function<void()> on_started_;
};

}  // namespace kolt
