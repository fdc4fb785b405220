// The hold of a painted frame to its moment, where Qt paints a view and hands it to the display
// server itself (no Present, or a frame Present failed).
#pragma once

#include <QWidget>
#include <functional>
#include <utility>

namespace kolt {

// A transparent child that lies above every other control of a view. Qt paints it last, just
// before it hands the painted frame to the display server: a frame due later waits here,
// drawn, so that it reaches the server at its moment.
class Present_Gate final : public QWidget {
  public:
    explicit Present_Gate(QWidget* view);
    // The next paint runs `hold` once.
    void Arm(std::function<void()> hold) { hold_ = std::move(hold); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::function<void()> hold_;
};

}  // namespace kolt
