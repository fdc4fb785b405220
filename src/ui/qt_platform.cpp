#include "ui/qt_platform.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

namespace kolt {

Qt_Timer::Qt_Timer(std::function<void()> after_fire) : after_fire_(std::move(after_fire)) {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
        Fire();
        if (after_fire_) after_fire_();
    });
}

void Qt_Timer::Set_Interval(int ms) {
    interval_ = ms;
    Restart();
}

void Qt_Timer::Set_Enabled(bool enabled) {
    enabled_ = enabled;
    Restart();
}

void Qt_Timer::Restart() {
    // An interval of 0 keeps a timer from firing, as an enabled timer without interval does.
    if (enabled_ && interval_ > 0)
        timer_.start(interval_);
    else
        timer_.stop();
}

std::unique_ptr<Timer> Qt_Timer_Factory::Create_Timer() {
    return std::make_unique<Qt_Timer>([this] {
        if (after_fire_) after_fire_();
    });
}

Alert_Answer Qt_Alerts::Show(const std::string& title, const std::string& text,
                             Alert_Buttons buttons) {
    QMessageBox box(parent_);
    box.setWindowTitle(QString::fromStdString(title));
    box.setText(QString::fromStdString(text));
    box.setIcon(QMessageBox::Warning);
    box.setWindowModality(Qt::ApplicationModal);
    struct Choice {
        const char* label;
        QMessageBox::ButtonRole role;
        Alert_Answer answer;
    };
    std::vector<Choice> choices;
    switch (buttons) {
        case Alert_Buttons::Ok:
            choices = {{"OK", QMessageBox::AcceptRole, Alert_Answer::Ok}};
            break;
        case Alert_Buttons::Yes_No:
            choices = {{"&Yes", QMessageBox::YesRole, Alert_Answer::Yes},
                       {"&No", QMessageBox::NoRole, Alert_Answer::No}};
            break;
        case Alert_Buttons::Cancel_Try_Again_Continue:
            choices = {{"Cancel", QMessageBox::RejectRole, Alert_Answer::Cancel},
                       {"&Try Again", QMessageBox::ActionRole, Alert_Answer::Try_Again},
                       {"&Continue", QMessageBox::AcceptRole, Alert_Answer::Continue}};
            break;
    }
    std::vector<std::pair<QAbstractButton*, Alert_Answer>> made;
    for (const auto& c : choices)
        made.emplace_back(box.addButton(QString::fromUtf8(c.label), c.role), c.answer);
    box.setDefaultButton(static_cast<QPushButton*>(made.front().first));
    box.exec();
    for (const auto& [button, answer] : made)
        if (box.clickedButton() == button) return answer;
    // Closed without a button (Escape): the safest answer of the set.
    return buttons == Alert_Buttons::Yes_No ? Alert_Answer::No
           : buttons == Alert_Buttons::Ok   ? Alert_Answer::Ok
                                            : Alert_Answer::Cancel;
}

}  // namespace kolt
