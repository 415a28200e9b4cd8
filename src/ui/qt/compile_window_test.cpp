/*
 * Each test builds a CompileWindow with a scripted run, queues through WhenReady a condition and
 * the clicks or keys to send once it holds, then calls exec(), which shows the window and so
 * starts the run. The checks read the widgets by object name and the window's public state: log
 * text and colours, label texts and colours, bar range, button caption and enabled state, the
 * override cursor, and whether the run or the user closed the window.
 */
#include "ui/qt/compile_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "ui/qt/gui_test_support.h"

namespace kv {
namespace {

using testing::WhenReady;

// The end report passed to Finished; only the ending, the warning count and the batch flag vary
// between tests.
CompileEnd Ending(CompileEnding ending, std::int16_t warnings = 0, bool batch = false) {
    return CompileEnd{ending, warnings, "Data", batch};
}

// Widgets are found by object name, so renaming "OKButton", "TextBox", "lblSheet", "CompLabel" or
// "CompileBar" in the window breaks these lookups; findChild then yields null and the tests
// dereference it.
QPushButton* ButtonOf(CompileWindow& w) {
    return w.findChild<QPushButton*>("OKButton");
}
QLabel* LabelOf(CompileWindow& w, const char* name) {
    return w.findChild<QLabel*>(name);
}

// Shortcuts act only in the active window; under load it may come late.
bool Activated(QWidget& window) {
    // Activation is asked for once per call; used inside a WhenReady condition, the request is
    // repeated until the window is really active.
    if (window.isVisible() && !window.isActiveWindow())
        window.activateWindow();
    return window.isActiveWindow();
}

// A complete successful run: the view shows CRLF breaks as plain line breaks, LogBreak leaves one
// empty line, and two warnings turn the sheet label red while the progress label is blue.
TEST(CompileWindow, ShowsTheRunAndClosesOnTheButton) {
    bool closed_by_user = false;
    CompileWindow window(false, [](CompileView& view) {
        view.RunStarted("Data file : /p/w.xls");
        view.LogBreak();
        view.LogLine("Compiling sheet : Pumps");
        view.OutputStarted();
        view.ProgressRange(1, 12);
        view.Progress(12);
        view.Finished(Ending(CompileEnding::Success, 2));
    });
    window.on_closed_by_user = [&] { closed_by_user = true; };
    WhenReady([&] { return !window.Running() && ButtonOf(window)->text() == "Close"; },
              [&] {
                  auto* log = window.findChild<QPlainTextEdit*>("TextBox");
                  EXPECT_EQ(log->toPlainText().toStdString(),
                            "Data file : /p/w.xls\n\nCompiling sheet : Pumps\n\nCompilation "
                            "successful !");
                  EXPECT_EQ(LabelOf(window, "lblSheet")->text(), "2 warnings");
                  EXPECT_EQ(LabelOf(window, "lblSheet")->palette().color(QPalette::WindowText),
                            QColor(255, 0, 0));
                  EXPECT_EQ(LabelOf(window, "CompLabel")->palette().color(QPalette::WindowText),
                            QColor(0, 0, 255));
                  auto* bar = window.findChild<QProgressBar*>("CompileBar");
                  EXPECT_EQ(bar->minimum(), 1);
                  EXPECT_EQ(bar->maximum(), 12);
                  // The range keeps 1..12 but the bar is expected back at its minimum once the run
                  // has finished.
                  EXPECT_EQ(bar->value(), 1);
                  // No override cursor once the run is over, so the busy cursor set during the run
                  // has been taken back.
                  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
                  QTest::mouseClick(ButtonOf(window), Qt::LeftButton);
              });
    // exec blocks until the window closes; the WhenReady actions above must be queued before it,
    // since they run inside its event loop.
    window.exec();
    EXPECT_TRUE(closed_by_user);
    // The title set for the run is still there after the window has been closed.
    EXPECT_EQ(window.windowTitle(), "TARVEL Configurator compiling...");
    // The log keeps the run's own line breaks.
    EXPECT_EQ(
        window.LogText(),
        "Data file : /p/w.xls\r\n\r\nCompiling sheet : Pumps\r\n\r\nCompilation successful !");
}

// A run that goes on until it sees the cancel request, as the driver does.
void RunUntilCancelled(CompileView& view, long long& passes) {
    view.RunStarted("Data file : w.xls");
    // The pass limit bounds the loop, so a click that never arrives ends the test with a failed
    // expectation instead of hanging it.
    for (passes = 0; passes < 50'000'000; ++passes) {
        view.Progress(static_cast<double>(passes % 1000));
        // Each pass gives the window a chance to handle input; without it the Cancel click could
        // not be seen until the run returned.
        view.ProcessPendingEvents();
        if (view.CancelRequested()) {
            view.Finished(Ending(CompileEnding::Canceled));
            return;
        }
    }
}

// Cancel while running: the caption goes from "Cancel" to "OK", the run sees the request and ends
// canceled, and a second click on the same button closes the window.
TEST(CompileWindow, CancelIsSeenWhileTheRunWorks) {
    long long passes = 0;
    CompileWindow window(false, [&](CompileView& view) { RunUntilCancelled(view, passes); });
    WhenReady([&] { return window.Running() && ButtonOf(window)->text() == "Cancel"; },
              [&] { QTest::mouseClick(ButtonOf(window), Qt::LeftButton); });
    WhenReady([&] { return !window.Running() && ButtonOf(window)->text() == "OK"; },
              [&] { QTest::mouseClick(ButtonOf(window), Qt::LeftButton); });
    window.exec();
    EXPECT_LT(passes, 50'000'000) << "the click never reached the run";
    EXPECT_NE(window.LogText().find("Compilation canceled !"), std::string::npos);
    EXPECT_EQ(LabelOf(window, "CompLabel")->text(), "Compilation canceled by the user !");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Escape on a running compile only cancels; the window stays up with "OK", and a second Escape
// closes it as a user close, so on_closed_by_user fires.
TEST(CompileWindow, EscapeCancelsARunningCompileThenCloses) {
    long long passes = 0;
    bool closed_by_user = false;
    CompileWindow window(false, [&](CompileView& view) { RunUntilCancelled(view, passes); });
    window.on_closed_by_user = [&] { closed_by_user = true; };
    WhenReady([&] { return window.Running() && ButtonOf(window)->text() == "Cancel"; },
              [&] {
                  // The key reaches the window whichever control has the focus.
                  window.findChild<QPlainTextEdit*>("TextBox")->setFocus();
                  // Sent to the log, not the window, to show that Escape is handled whichever
                  // child has the focus.
                  QTest::keyClick(window.findChild<QPlainTextEdit*>("TextBox"), Qt::Key_Escape);
              });
    WhenReady([&] { return !window.Running(); },
              [&] {
                  EXPECT_TRUE(window.isVisible()) << "the result stays on screen";
                  EXPECT_EQ(ButtonOf(window)->text(), "OK");
                  QTest::keyClick(&window, Qt::Key_Escape);
              });
    window.exec();
    EXPECT_TRUE(closed_by_user);
}

// In batch mode the button is disabled while the run works and the window closes itself when the
// run finishes, which counts as a close by the run, not by the user.
TEST(CompileWindow, BatchRunClosesItselfWithTheButtonDisabled) {
    bool enabled_during_run = true;
    CompileWindow* seen = nullptr;
    CompileWindow window(true, [&](CompileView& view) {
        view.RunStarted("Data file : w.xls");
        enabled_during_run = seen->findChild<QPushButton*>("OKButton")->isEnabled();
        view.ProcessPendingEvents();
        view.OutputStarted();
        view.Finished(Ending(CompileEnding::Success, 0, true));
    });
    // Set before exec, so the run, which starts only when the window is shown, finds it non-null.
    seen = &window;
    bool closed_by_user = false;
    window.on_closed_by_user = [&] { closed_by_user = true; };
    window.exec();
    EXPECT_FALSE(enabled_during_run);
    EXPECT_TRUE(window.ClosedByRun());
    EXPECT_FALSE(closed_by_user) << "a batch run shows no main window";
}

// A batch run that aborts must not close itself; the button becomes enabled so the user can
// dismiss the window.
TEST(CompileWindow, BatchAbortLeavesAWayToCloseTheWindow) {
    CompileWindow window(true, [&](CompileView& view) {
        view.RunStarted("Data file : w.xls");
        view.Finished(Ending(CompileEnding::Aborted, 0, true));
    });
    WhenReady([&] { return !window.Running() && ButtonOf(window)->isEnabled(); },
              [&] { QTest::mouseClick(ButtonOf(window), Qt::LeftButton); }, 5000);
    window.exec();
    EXPECT_FALSE(window.isVisible());
}

// Closing the window while the run is still working does not cut the run short: the 200 waits all
// complete before Finished is called and exec returns.
TEST(CompileWindow, ACloseDuringTheRunWaitsForItsEnd) {
    bool ran_to_end = false;
    CompileWindow window(false, [&](CompileView& view) {
        view.RunStarted("Data file : w.xls");
        view.OutputStarted();
        for (int i = 0; i < 200; ++i) {
            QTest::qWait(1);
            view.ProcessPendingEvents();
        }
        ran_to_end = true;
        view.Finished(Ending(CompileEnding::Success));
    });
    WhenReady([&] { return window.Running(); }, [&] { window.close(); });
    window.exec();
    EXPECT_TRUE(ran_to_end);
}

// With painting coalesced, 20000 lines still all reach the view in order.
TEST(CompileWindow, ManyLogLinesArePaintedInBatches) {
    CompileWindow window(false, [](CompileView& view) {
        view.RunStarted("Data file : w.xls");
        view.LogBreak();
        for (int i = 0; i < 20000; ++i) {
            view.LogLine("line " + std::to_string(i));
            view.ProcessPendingEvents();
        }
        view.OutputStarted();
    });
    WhenReady([&] { return !window.Running(); }, [&] { window.close(); });
    window.exec();
    auto* log = window.findChild<QPlainTextEdit*>("TextBox");
    // 20002 blocks: the "Data file" line, the empty line from LogBreak, then the 20000 numbered
    // lines.
    EXPECT_EQ(log->document()->blockCount(), 20002);
    EXPECT_EQ(log->document()->lastBlock().text(), "line 19999");
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// In a batch run, neither an Escape key nor a click on the disabled button, both sent from inside
// the run, sets the cancel request.
TEST(CompileWindow, NeitherEscapeNorTheDisabledButtonCancelsABatchRun) {
    bool cancelled = false;
    CompileWindow* seen = nullptr;
    CompileWindow window(true, [&](CompileView& view) {
        view.RunStarted("Data file : w.xls");
        QTest::keyClick(seen, Qt::Key_Escape);
        QTest::mouseClick(seen->findChild<QPushButton*>("OKButton"), Qt::LeftButton);
        for (int i = 0; i < 20; ++i) {
            QTest::qWait(1);
            view.ProcessPendingEvents();
        }
        cancelled = view.CancelRequested();
        view.Finished(Ending(CompileEnding::Success, 0, true));
    });
    seen = &window;
    window.exec();
    EXPECT_FALSE(cancelled);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// Whether the log's last line with text lies inside the view.
bool LastLineVisible(QPlainTextEdit* log) {
    QTextBlock block = log->document()->lastBlock();
    // Trailing empty blocks are skipped, so a log ending in blank lines is judged by its last line
    // with text; an all-empty log gives false.
    while (block.isValid() && block.text().isEmpty())
        block = block.previous();
    if (!block.isValid())
        return false;
    const QRect line = log->cursorRect(QTextCursor(block));
    // cursorRect is in viewport coordinates, so the line is visible only if its whole rectangle
    // lies within the viewport.
    return log->viewport()->rect().contains(line);
}

// An aborted run, written before the window was ever painted, and one more line
// after: the fatal report is what the user sees each time.
TEST(CompileWindow, TheLastLineOfTheLogStaysInView) {
    CompileWindow window(false, [](CompileView& view) {
        view.RunStarted("Data file : w.xls");
        view.LogBreak();
        for (int i = 0; i < 80; ++i)
            view.LogLine("Check line " + std::to_string(i));
        view.LogParagraph("***** FATAL ERROR *****");
        view.LogLine("Column \"Name\" not found");
        view.Finished(Ending(CompileEnding::Aborted));
    });
    auto* log = window.findChild<QPlainTextEdit*>("TextBox");
    bool first = false, after_append = false;
    WhenReady([&] { return !window.Running() && Activated(window); },
              [&] {
                  EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
                  QTest::qWait(20);
                  first = LastLineVisible(log);
                  // Flush puts the appended line on screen at once instead of waiting for the next
                  // repaint interval; the short wait lets the view lay out and scroll before it is
                  // checked.
                  window.AppendLog("\r\nOne line more");
                  window.Flush();
                  QTest::qWait(20);
                  after_append = LastLineVisible(log);
                  window.close();
              });
    window.exec();
    EXPECT_TRUE(first) << "the fatal report is off screen";
    EXPECT_TRUE(after_append);
    EXPECT_EQ(log->document()->lastBlock().text(), "One line more");
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// Return presses the focused button; Ctrl+Home and Ctrl+End scroll the log
// from the button and from the log.
TEST(CompileWindow, KeysForTheButtonAndTheLog) {
    // 200 lines make the log scrollable; the ASSERT_GT below checks that, without which all four
    // positions would trivially be 0.
    CompileWindow window(false, [](CompileView& view) {
        view.RunStarted("Data file : w.xls");
        for (int i = 0; i < 200; ++i)
            view.LogLine("line " + std::to_string(i));
        view.OutputStarted();
    });
    auto* log = window.findChild<QPlainTextEdit*>("TextBox");
    QScrollBar* scroll = log->verticalScrollBar();
    std::vector<int> positions;
    WhenReady(
        [&] { return !window.Running() && Activated(window); },
        [&] {
            QPushButton* button = ButtonOf(window);
            // The same Ctrl+Home / Ctrl+End pair is tried first with the button focused, then with
            // the log, each giving top then bottom.
            for (QWidget* focus : {static_cast<QWidget*>(button), static_cast<QWidget*>(log)}) {
                focus->setFocus();
                QTest::keyClick(focus, Qt::Key_Home, Qt::ControlModifier);
                positions.push_back(scroll->value());
                QTest::keyClick(focus, Qt::Key_End, Qt::ControlModifier);
                positions.push_back(scroll->value());
            }
            // From the log Return does nothing; on the button it closes.
            log->setFocus();
            QTest::keyClick(log, Qt::Key_Return);
            EXPECT_TRUE(window.isVisible());
            button->setFocus();
            QTest::keyClick(button, Qt::Key_Return);
        });
    window.exec();
    ASSERT_GT(scroll->maximum(), 0);
    // The maximum is read after exec, from the same scroll bar whose positions were recorded
    // during the run.
    EXPECT_EQ(positions, (std::vector<int>{0, scroll->maximum(), 0, scroll->maximum()}));
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

QColor ColourOf(const QTextBlock& block) {
    const QList<QTextLayout::FormatRange> formats = block.layout()->formats();
    // Plain lines carry no extra format range, so they give an invalid QColor; a highlighted
    // line's colour is the foreground of its first range.
    return formats.isEmpty() ? QColor() : formats.front().format.foreground().color();
}

// Warnings and fatal reports stand out with their texts unchanged; F8 and
// Shift+F8 go from one to the next, around the end.
TEST(CompileWindow, WarningsAndErrorsStandOutAndF8FindsThem) {
    // Blocks: 0 data file, 1 sheet, 2 warning, 3 scanned, 4 empty, 5 fatal banner, 6 its report
    // line, 7 empty, 8 "Compilation aborted !".
    CompileWindow window(false, [](CompileView& view) {
        view.RunStarted("Data file : w.xls");
        view.LogLine("Compiling sheet : Pumps");
        view.Warning("*** Warning : line 4 not compiled");
        view.LogLine("Scanned lines : 3");
        view.LogParagraph("***** FATAL ERROR *****");
        view.LogLine("Column \"Name\" not found");
        view.Finished(Ending(CompileEnding::Aborted));
    });
    auto* log = window.findChild<QPlainTextEdit*>("TextBox");
    std::vector<std::string> visited;
    WhenReady([&] { return !window.Running() && Activated(window); },
              [&] {
                  // Starting at the top, five F8 presses visit blocks 2, 5, 6 and 8 and wrap back
                  // to 2; Shift+F8 from block 2 wraps back to block 8.
                  log->moveCursor(QTextCursor::Start);
                  for (int i = 0; i < 5; ++i) {
                      QTest::keyClick(log, Qt::Key_F8);
                      visited.push_back(log->textCursor().block().text().toStdString());
                  }
                  QTest::keyClick(log, Qt::Key_F8, Qt::ShiftModifier);
                  visited.push_back(log->textCursor().block().text().toStdString());
                  window.close();
              });
    window.exec();
    EXPECT_EQ(log->toPlainText().toStdString(),
              "Data file : w.xls\nCompiling sheet : Pumps\n*** Warning : line 4 not compiled\n"
              "Scanned lines : 3\n\n***** FATAL ERROR *****\nColumn \"Name\" not found\n\n"
              "Compilation aborted !");
    struct Line {
        int block;
        QColor colour;
    };
    for (const Line& l :
         {Line{1, QColor()}, Line{2, CompileWindow::WarningColour()}, Line{3, QColor()},
          Line{5, CompileWindow::ErrorColour()}, Line{6, CompileWindow::ErrorColour()},
          Line{8, CompileWindow::ErrorColour()}}) {
        EXPECT_EQ(ColourOf(log->document()->findBlockByNumber(l.block)), l.colour) << l.block;
    }
    EXPECT_EQ(visited, (std::vector<std::string>{
                           "*** Warning : line 4 not compiled", "***** FATAL ERROR *****",
                           "Column \"Name\" not found", "Compilation aborted !",
                           "*** Warning : line 4 not compiled", "Compilation aborted !"}));
}

}  // namespace
}  // namespace kv
