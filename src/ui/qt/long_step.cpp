/*
 * Runs a step on a worker thread while a nested QEventLoop keeps the window thread turning. The
 * loop polls every 10 ms until the step is done or a running compile window asks to cancel. Around
 * the wait it either shows reading in that compile window, or sets a wait cursor, blocks user
 * input and calls show_busy. A step that is given up on is never killed. Its thread is kept in
 * abandoned_ and joined when the runner is destroyed.
 */
#include "ui/qt/long_step.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <memory>
#include <system_error>

#include "ui/qt/compile_window.h"

namespace kv {

namespace {

constexpr int kPollInterval = 10;  // ms between two looks at the step

// Drops the user's input to every window while installed.
class InputBlocker : public QObject {
  public:
    InputBlocker() { qApp->installEventFilter(this); }
    ~InputBlocker() override { qApp->removeEventFilter(this); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::ContextMenu:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
                // Input is swallowed, while paint, timer and all other events pass, so the windows
                // keep redrawing.
                return true;
            case QEvent::Close:
                // An ignored close event keeps the window open.
                event->ignore();
                return true;
            default:
                return QObject::eventFilter(watched, event);
        }
    }
};

}  // namespace

LongStepRunner::~LongStepRunner() {
    for (std::thread& t : abandoned_)
        t.join();
}

bool LongStepRunner::Run(std::function<void()> step) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread worker;
    try {
        // step and done are copied into the thread, so a thread that outlives this call keeps both
        // alive.
        worker = std::thread([step, done] {
            step();
            done->store(true, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        // No thread to be had: the step runs here, the window waits.
        step();
        return true;
    }

    CompileWindow* window = compile_window ? compile_window() : nullptr;
    // A compile window that is open but no longer running counts as none, so the wait cursor and
    // input blocker are used instead.
    if (window != nullptr && !window->Running())
        window = nullptr;
    std::unique_ptr<InputBlocker> blocker;
    if (window != nullptr) {
        window->ShowReading(true);
    } else {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        blocker = std::make_unique<InputBlocker>();
        if (show_busy)
            show_busy(true);
    }

    auto stop = [&] {
        return done->load(std::memory_order_acquire) ||
               (window != nullptr && window->CancelRequested());
    };
    // Checked once beforehand, so a step that is already done skips the nested loop.
    if (!stop()) {
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(kPollInterval);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (stop())
                loop.quit();
        });
        poll.start();
        loop.exec();
    }

    const bool finished = done->load(std::memory_order_acquire);
    // A given-up thread is moved into abandoned_ rather than detached; because the destructor
    // joins it, destroying the runner can block until the step ends.
    if (finished)
        worker.join();
    else
        abandoned_.push_back(std::move(worker));

    if (window != nullptr) {
        window->ShowReading(false);
    } else {
        if (show_busy)
            show_busy(false);
        // The blocker is removed before the cursor is restored, undoing setup in reverse order.
        blocker.reset();
        QApplication::restoreOverrideCursor();
    }
    return finished;
}

}  // namespace kv
