/*
 * Holds the program on a notice until the unlock code is entered and the output files are settled.
 * The constructor adds the code box and its button hidden; Key_Press shows them, and Click does
 * nothing before that. A matching code takes Click on to Unwritten_Files_Settled, and the handler
 * runs last, so a cancelled alert leaves the screen as it was and the button can be clicked again.
 */
#include "screens/lock_screen.h"

#include "platform/case_mapping.h"

namespace kolt {
namespace {

using namespace Lock_Controls;

}  // namespace

Lock_Screen::Lock_Screen(Experiment& experiment)
    : Screen("Form4", Colour::Dark_Blue), experiment_(experiment) {
    Control message = Make_Control(Notify_Label, Control_Kind::Label, {2685, 5460, 9975, 855},
                                   "Please notify the researcher");
    message.Text_Font = {"Arial", 33.75, true};
    message.Align = Text_Align::Centre;
    message.Bordered = true;
    message.Back_Colour = 0x8080FF;
    Add(message);

    Control box = Make_Control(Code_Box, Control_Kind::Password_Box, {10125, 7493, 2535, 375});
    box.Text_Font = {"Arial", 9.75, true};
    box.Back_Colour = Colour::Light_Blue;
    box.Visible = false;
    Add(box);

    Control button =
        Make_Control(Unlock_Button, Control_Kind::Button, {10125, 8093, 2535, 1335},
                     "Type Password Above and Then Click This Button to Enter Password");
    button.Text_Font = {"Arial", 12, true};
    button.Back_Colour = 0x8080FF;
    button.Visible = false;
    Add(button);
}

// With the code "Abc", the texts "Abc", "ABC" and "abc" match and "aBC" does not. Only the code is
// converted; the typed text is compared as it stands.
bool Lock_Screen::Unlocks(const std::string& typed, const std::string& unlock_code) {
    return typed == unlock_code || typed == In_Capitals(unlock_code) ||
           typed == In_Small_Letters(unlock_code);
}

void Lock_Screen::Key_Press(const Key_Event& key) {
    if (key.Key != 'q' && key.Key != 'Q') return;
    (*this)[Code_Box].Visible = true;
    (*this)[Unlock_Button].Visible = true;
}

void Lock_Screen::Click(const std::string& name) {
    if (name != Unlock_Button || !(*this)[name].Visible) return;
    if (!Unlocks((*this)[Code_Box].Text, experiment_.Config.Unlock_Code)) return;
    if (!Unwritten_Files_Settled()) return;
    if (on_unlocked_) on_unlocked_();
}

bool Lock_Screen::Unwritten_Files_Settled() {
    Output_Files& files = experiment_.Files;
    // The list is taken once, but Has_Unwritten is asked before each alert: a retry that wrote
    // everything ends its file's loop, and one that failed brings the alert up again.
    for (const std::string& file : files.Files_With_Unwritten()) {
        while (files.Has_Unwritten(file)) {
            const Alert_Answer answer = experiment_.Outside.Alert_Boxes.Show(
                "Alert",
                "Records of this experiment could not be written to " +
                    files.Named_With_Reason(file) +
                    ". Mend that and choose Try Again to write them now. Continue ends the "
                    "program without them; Cancel goes back to the lock screen.",
                Alert_Buttons::Cancel_Try_Again_Continue);
            if (answer == Alert_Answer::Cancel) return false;
            // Leaves only this file's loop; the next file on the list still gets its own alert.
            if (answer == Alert_Answer::Continue) break;
            files.Retry(file);
        }
    }
    return true;
}

}  // namespace kolt
