#pragma once

// Helpers of the GUI tests: actions run while a modal window has the event loop.

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace kv::testing {

// Timers of WhenReady still waiting; they are stopped when a test ends, so that
// none outlives what it looks at.
inline std::vector<QPointer<QTimer>>& PendingTimers() {
    static std::vector<QPointer<QTimer>> timers;
    return timers;
}
inline void StopPendingTimers() {
    for (QPointer<QTimer>& t : PendingTimers())
        delete t.data();
    PendingTimers().clear();
}

// Runs `action` on the event loop (inside a modal window's exec) once `ready`
// holds; gives up after `timeout_ms` so that a fault ends the test, not the run.
inline void WhenReady(std::function<bool()> ready, std::function<void()> action,
                      int timeout_ms = 20000) {
    auto* timer = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(2);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, ready, action, timeout_ms] {
        if (ready()) {
            timer->stop();
            timer->deleteLater();
            action();
        } else if (clock->elapsed() > timeout_ms) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "the awaited state did not come";
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        }
    });
    PendingTimers().push_back(timer);
    timer->start();
}

// The top-level window of a class and object name that is shown, or null.
template <typename T>
T* FindWindow(const char* object_name) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->objectName() == object_name) {
            if (auto* t = qobject_cast<T*>(w))
                return t;
        }
    }
    return nullptr;
}

// Pumps events until `done` holds (or the time is up).
inline bool Pump(std::function<bool()> done, int timeout_ms = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeout_ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

}  // namespace kv::testing
