/*
 * Draws nothing: its paint event only runs the armed callback, blocking until that returns.
 */
#include "ui/widgets/present_gate.h"

#include <utility>

namespace kolt {

Present_Gate::Present_Gate(QWidget* view) : QWidget(view) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void Present_Gate::paintEvent(QPaintEvent* event) {
    (void)event;
    // Emptied before the call, so a paint nested in the hold does not run it again.
    if (hold_) std::exchange(hold_, {})();
}

}  // namespace kolt
