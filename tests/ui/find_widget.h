// Finds a screen's widget by its control's name, failing the test when there is none.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ui/widgets/screen_view.h"

namespace kolt {

template <typename W>
W* Find(Screen_View& view, const std::string& name) {
    W* w = view.findChild<W*>(QString::fromStdString(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

}  // namespace kolt
