// The lock screen that ends every experiment: it asks the participant to notify the
// researcher, who presses 'q' to bring up the code box, types the unlock code and ends the
// program. Nothing else leaves it, and the window system cannot close it.
#pragma once

#include <functional>

#include "model/experiment.h"
#include "model/screen.h"

namespace kolt {

// The lock screen's controls, as the logic and the tests name them; the view gives each widget
// its control's name as objectName.
namespace Lock_Controls {
inline constexpr const char* Notify_Label = "Label3";
inline constexpr const char* Code_Box = "Password_Box";
inline constexpr const char* Unlock_Button = "Enter_Password";
}  // namespace Lock_Controls

class Lock_Screen : public Screen {
  public:
    explicit Lock_Screen(Experiment& experiment);

    void Key_Press(const Key_Event& key) override;
    void Click(const std::string& name) override;
    bool Holds_Participant() const override { return true; }

    // Runs when the code matched and every output file has what it is owed (or the researcher
    // chose to end without it): the program ends.
    void On_Unlocked(std::function<void()> handler) { on_unlocked_ = std::move(handler); }

    // The code box's text unlocks when it is the unlock code as written, all in capitals or all
    // in small letters, in any script: a code of non-English letters has its capitals as a code
    // of English letters does. Nothing else is forgiven: no mixed case, no space, no missing
    // accent.
    static bool Unlocks(const std::string& typed, const std::string& unlock_code);

  private:
    // Before the program ends, the researcher may retry files that still owe records.
    bool Unwritten_Files_Settled();

    Experiment& experiment_;
    std::function<void()> on_unlocked_;
};

}  // namespace kolt
