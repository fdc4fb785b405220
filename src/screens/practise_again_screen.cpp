/*
 * Shows the practice criteria beside the last results and hands the block to open next to a
 * handler. The constructor lays out the controls but leaves the criteria and result labels without
 * their text; Load fills them from the shared experiment, so it has to run before the screen is
 * shown, and again when the results have changed. The button and the space bar both go through
 * Click, which asks Next_Block for the block at that moment.
 */
#include "screens/practise_again_screen.h"

#include "model/record.h"

namespace kolt {
namespace {

using namespace Practise_Again_Controls;

// Its labels are black on light grey, like the labels of an ordinary window.
constexpr std::int32_t Face_Grey = 0xF0F0F0;

// A missing result becomes an empty string, so the sentence built in Load has a gap where the
// number would stand, and the empty optional is not read.
template <typename Number>
std::string Shown(const std::optional<Number>& value) {
    return value ? std::to_string(*value) : std::string();
}

}  // namespace

Practise_Again_Screen::Practise_Again_Screen(Experiment& experiment, Practise_Again_Kind kind)
    : Screen(kind == Practise_Again_Kind::Practice ? "Form14" : "Form16", Colour::Dark_Blue),
      experiment_(experiment),
      kind_(kind) {
    // Passes on the reference that Add returns, so that the caller can go on setting the added
    // control, as is done for the heading's text and for the warning.
    const auto label = [&](const char* name, Twips_Rect place, double points) -> Control& {
        Control c = Make_Control(name, Control_Kind::Label, place);
        c.Text_Font = {"Arial", points, false};
        c.Bordered = true;
        c.Fore_Colour = 0x000000;
        c.Back_Colour = Face_Grey;
        return Add(c);
    };
    label(Criteria_Percent_Label, {120, 4560, 15015, 495}, 18);
    label(Criteria_Median_Label, {120, 5280, 15015, 495}, 18);
    label(Results_Heading, {2160, 6720, 10935, 375}, 12).Text =
        "Your recent results are shown below:";
    label(Results_Percent_Label, {2160, 7200, 10935, 375}, 12);
    label(Results_Median_Label, {2160, 7680, 10935, 375}, 12);
    // The warning's text is fixed here; whether it shows is decided in Load.
    Control& warning = label(Incompatible_Task_Warning, {120, 1800, 15015, 1815}, 16);
    warning.Text_Font.Bold = true;
    warning.Align = Text_Align::Centre;
    warning.Visible = false;
    warning.Text =
        "IMPORTANT: DURING THE NEXT PHASE HALF OF THE PREVIOUSLY CORRECT AND WRONG ANSWERS ARE "
        "REVERSED.  THIS IS PART OF THE EXPERIMENT.  PLEASE TRY TO MAKE AS FEW ERRORS AS POSSIBLE "
        "-- IN "
        "OTHER WORDS, AVOID THE RED X";

    Add(Make_Control(Practise_Again_Button, Control_Kind::Button, {13440, 10560, 1815, 855},
                     "Click Here When You are Ready to Start the Practice Again"));
}

void Practise_Again_Screen::Load() {
    const Experiment_Settings& s = experiment_.Settings;
    const Practice_State& p = experiment_.Practice;
    (*this)[Criteria_Percent_Label].Text = "Your percentage accuracy correct scores must above " +
                                           Format_Number(s.Min_Percent_Correct) + "% correct.";
    (*this)[Criteria_Median_Label].Text =
        "Your median response times must less than: " + Format_Number(s.Max_Median_Latency) +
        " milliseconds.";
    // The consistent block's result first, whichever block began the pair.
    (*this)[Results_Percent_Label].Text =
        "Your two accuracy scores were: " + Shown(p.Consistent_Practice_Percent) + " and " +
        Shown(p.Inconsistent_Practice_Percent);
    (*this)[Results_Median_Label].Text =
        "Your two median response times were: " + Shown(p.Consistent_Practice_Median) + " and " +
        Shown(p.Inconsistent_Practice_Median);
    (*this)[Incompatible_Task_Warning].Visible =
        kind_ == Practise_Again_Kind::Practice && s.Incompatible_Task == 1;
}

Block_Key Practise_Again_Screen::Next_Block() const {
    if (kind_ == Practise_Again_Kind::Training) return Block_Key::Training;
    // Exactly one order flag is set whenever practice blocks run.
    const Experiment_Settings& s = experiment_.Settings;
    // The flags Inconsistent_First and Consistent_First as 1 and 0 give Incon_Prac; 0 and 1, and
    // also the pairs 0 and 0 or 1 and 1, fall to Con_Prac.
    return s.Inconsistent_First == 1 && s.Consistent_First != 1 ? Block_Key::Incon_Prac
                                                                : Block_Key::Con_Prac;
}

void Practise_Again_Screen::Click(const std::string& name) {
    if (name != Practise_Again_Button) return;
    if (on_practise_again_) on_practise_again_(Next_Block());
}

void Practise_Again_Screen::Key_Press(const Key_Event& key) {
    // A space bar still held down from before sends repeats, which are passed over, so that the
    // practice starts only at a fresh press.
    if (key.Key == ' ' && !key.Auto_Repeat) Click(Practise_Again_Button);
}

}  // namespace kolt
