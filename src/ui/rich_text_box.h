// The instruction screen's rich-text box: shows a researcher's plain or HTML text. What the text
// names (pictures, style sheets) is read only from regular files within a size bound, each
// picture once and all of them within one budget, and a text that Qt could not lay out quickly
// is wrapped anywhere, so any accepted file shows at once.
#pragma once

#include <QTextEdit>
#include <cstddef>
#include <optional>
#include <string>

namespace kolt {

class Rich_Text_Box final : public QTextEdit {
    Q_OBJECT
  public:
    explicit Rich_Text_Box(QWidget* parent = nullptr);

    // Shows the text as HTML or as plain text, unless the box shows it already (as it was put
    // in, or as the researcher typed it): a large text put in again would cost a new layout.
    void Show_Text(const std::string& text, bool rich);
    // The researcher typed into the box: what it shows now is that text.
    void Typed(std::string text) { shown_ = std::move(text); }

  private:
    std::optional<std::string> shown_;
    bool shown_rich_ = false;
};

// Qt's layout of a paragraph is slow for a stretch without a place to break the line: its time
// grows with the square of the stretch's length. A text with a longer stretch is wrapped
// anywhere, as such a stretch would be.
inline constexpr int Max_Unbroken_Stretch = 200;

// The length of the text's longest stretch between two places where a line may break.
int Longest_Unbroken_Stretch(const QString& text);

}  // namespace kolt
