// Message boxes for the researcher, modal over the program's window.
#pragma once

#include <QWidget>
#include <string>

#include "platform/alerts.h"

namespace kolt {

class Qt_Alerts final : public Alerts {
  public:
    Alert_Answer Show(const std::string& title, const std::string& text,
                      Alert_Buttons buttons) override;
    void Set_Parent(QWidget* parent) { parent_ = parent; }

  private:
    QWidget* parent_ = nullptr;
};

}  // namespace kolt
