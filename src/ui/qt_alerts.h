// Message boxes for the researcher, modal over the program's window.
#pragma once

#include <string>

#include "platform/alerts.h"

namespace kolt {

class Screen_View;  // ui/widgets/screen_view.h

class Qt_Alerts final : public Alerts {
  public:
    Alert_Answer Show(const std::string& title, const std::string& text,
                      Alert_Buttons buttons) override;
    // The view the boxes stand over. A screen asks in the middle of its handler, before the view
    // mirrors what the handler changed: each box first brings the view up to date, so that the
    // researcher answers over the screen as it now stands (the options a check box clears and
    // locks shown cleared and locked while it asks).
    void Set_View(Screen_View* view) { view_ = view; }

  private:
    Screen_View* view_ = nullptr;
};

}  // namespace kolt
