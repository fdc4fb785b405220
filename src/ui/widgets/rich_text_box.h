// The instruction screen's rich-text box: shows a researcher's plain or HTML text as a bounded
// document (bounded_document.h). The layout check shows the text in a box of its own, so
// that it measures what the box will cost.
#pragma once

#include <QTextEdit>
#include <memory>
#include <optional>
#include <string>

#include "ui/widgets/bounded_document.h"

namespace kolt {

// More characters than the box shows at once, in any font it is given (about 35 lines of 90).
inline constexpr int Surely_Scrolling_Characters = 10'000;

class Rich_Text_Box final : public QTextEdit {
    Q_OBJECT
  public:
    explicit Rich_Text_Box(QWidget* parent = nullptr,
                           Document_Pictures_Mode pictures = Document_Pictures_Mode::Shown);

    // Shows the text as HTML or as plain text, with the pictures its check handed back (none:
    // every picture an empty place), unless the box shows it already (as it was put in, or as
    // the researcher typed it): a large text put in again would cost a new layout.
    void Show_Text(const std::string& text, bool rich,
                   std::shared_ptr<const Shown_Pictures> pictures = nullptr);
    // The researcher typed into the box: what it shows now is that text, with the pictures it
    // had.
    void Typed(std::string text);

  private:
    Document_Pictures_Mode pictures_;
    std::optional<std::string> shown_;
    bool shown_rich_ = false;
    std::shared_ptr<const Shown_Pictures> shown_pictures_;
};

}  // namespace kolt
