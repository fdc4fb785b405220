// Modal message boxes for the researcher: a title, a text and a set of buttons; the call
// returns the button that was pressed.
#pragma once

#include <string>

namespace kolt {

enum class Alert_Buttons { Ok, Yes_No, Cancel_Try_Again_Continue };

enum class Alert_Answer { Ok, Yes, No, Cancel, Try_Again, Continue };

class Alerts {
  public:
    virtual ~Alerts() = default;
    virtual Alert_Answer Show(const std::string& title, const std::string& text,
                              Alert_Buttons buttons) = 0;
};

}  // namespace kolt
