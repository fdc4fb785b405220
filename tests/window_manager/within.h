// Waits on a display of the test's own, the program's events handled meanwhile.
#pragma once

#include <QElapsedTimer>
#include <QTest>

namespace kolt::test {

// The bound of a wait on the window manager or the program only guards against a hang: a busy
// machine (every core taken, the address sanitizer) makes them slow, not wrong.
constexpr int Hang_Ms = 30'000;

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
