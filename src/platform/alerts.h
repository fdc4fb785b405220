// Modal message boxes for the researcher: a title, a text and a set of buttons; the call
// returns the button that was pressed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kolt {

enum class Alert_Buttons { Ok, Yes_No, Cancel_Try_Again_Continue };

enum class Alert_Answer { Ok, Yes, No, Cancel, Try_Again, Continue };

// The most characters of a researcher's text an alert quotes.
inline constexpr std::size_t Alert_Quote_Characters = 72;

// A researcher's text as an alert quotes it, in double quotes: at most its first line and
// Alert_Quote_Characters of it, cut between characters and the cut marked with "…". A long
// text quoted whole would push the box's buttons off the screen.
std::string Quoted_In_Alert(std::string_view text);

class Alerts {
  public:
    virtual ~Alerts() = default;
    virtual Alert_Answer Show(const std::string& title, const std::string& text,
                              Alert_Buttons buttons) = 0;
};

}  // namespace kolt
