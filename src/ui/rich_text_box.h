// The instruction screen's rich-text box: shows a researcher's plain or HTML text, as the
// bounded document that its trial layout laid out (ui/bounded_document.h).
#pragma once

#include <QTextEdit>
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

}  // namespace kolt
