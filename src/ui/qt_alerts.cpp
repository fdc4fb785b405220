/*
 * Asks the researcher a question in a modal box and returns once it is closed. The button set
 * picks a table of labels, roles and answers; each button made from it is paired with its answer,
 * and the clicked one is looked up among the pairs.
 */
#include "ui/qt_alerts.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <utility>
#include <vector>

#include "ui/widgets/screen_view.h"

namespace kolt {

Alert_Answer Qt_Alerts::Show(const std::string& title, const std::string& text,
                             Alert_Buttons buttons) {
    if (view_) view_->Sync();
    QMessageBox box(view_);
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
    // The box owns the buttons, so these pointers hold only while it lives.
    std::vector<std::pair<QAbstractButton*, Alert_Answer>> made;
    made.reserve(choices.size());
    for (const auto& c : choices)
        made.emplace_back(box.addButton(QString::fromUtf8(c.label), c.role), c.answer);
    // Enter gives the first choice: OK, Yes or Cancel. The cast holds because addButton with a
    // text makes a QPushButton.
    box.setDefaultButton(static_cast<QPushButton*>(made.front().first));
    // Runs an event loop of its own until the box closes, so the program's timers and other events
    // can still fire before Show returns.
    box.exec();
    for (const auto& [button, answer] : made)
        if (box.clickedButton() == button) return answer;
    // Closed without a button (Escape): the safest answer of the set.
    return buttons == Alert_Buttons::Yes_No ? Alert_Answer::No
           : buttons == Alert_Buttons::Ok   ? Alert_Answer::Ok
                                            : Alert_Answer::Cancel;
}

}  // namespace kolt
