// Waits on a display of the test's own, the program's events handled meanwhile.
#pragma once

#include <QElapsedTimer>
#include <QTest>

namespace kolt::test {

// Runs the event loop until the condition holds (true) or the bound has passed (false).
template <typename Condition>
bool Within(int ms, Condition condition) {
    QElapsedTimer time;
    time.start();
    while (!condition()) {
        if (time.elapsed() > ms) return false;
        QTest::qWait(5);
    }
    return true;
}

}  // namespace kolt::test
