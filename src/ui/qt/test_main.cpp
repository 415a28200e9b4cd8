// The GUI tests run on Qt's offscreen platform: no display, no person.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QtGlobal>

#include "ui/qt/gui_test_support.h"

namespace {
// The offscreen platform's notes on what it cannot do say nothing about a test.
void Quiet(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("This plugin does not support")))
        return;
    if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR")))
        return;
    qt_message_output(type, context, message);
}

// Stops what a test left waiting on the event loop.
class StopTimers : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { kv::testing::StopPendingTimers(); }
};
}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("LC_ALL", "C.UTF-8", 1);
    qInstallMessageHandler(Quiet);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new StopTimers);
    return RUN_ALL_TESTS();
}
