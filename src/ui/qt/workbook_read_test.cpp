// Workbooks are read off the window thread: the windows stay painted, the
// compile window shows the read and its Cancel ends the run at once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "environment/paths.h"
#include "ui/qt/compile_window.h"
#include "ui/qt/gui_fixture.h"
#include "ui/qt/gui_test_support.h"
#include "ui/qt/start_form.h"

namespace kv {
namespace {

using testing::GuiProject;
using testing::WhenReady;

// Holds every workbook read until it is opened.
class Gate {
  public:
    void Wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return open_; });
    }
    void Open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// The project with its reads held at a closed gate, opened again when the test
// ends (a read left behind by a cancel is joined with the program).
struct HeldReads {
    HeldReads() {
        auto run = p.program.values.run_long_step;
        p.program.values.run_long_step = [this, run](std::function<void()> step) {
            if (!held)
                return run(std::move(step));
            return run([gate = gate, step = std::move(step)] {
                gate->Wait();
                step();
            });
        };
    }
    ~HeldReads() { gate->Open(); }

    GuiProject p;
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    bool held = false;
};

CompileWindow* ReadingWindow(GuiProject& p) {
    CompileWindow* w = p.program.ActiveCompileWindow();
    if (w == nullptr || !w->Running())
        return nullptr;
    auto* label = w->findChild<QLabel*>("CompLabel");
    return label->text() == CompileWindow::ReadingText() ? w : nullptr;
}

// Cancel and the close box during the read end the run with the cancel
// ending, without waiting for the read.
TEST(WorkbookRead, TheCompileWindowShowsTheReadAndCancelEndsIt) {
    for (const bool close_box : {false, true}) {
        SCOPED_TRACE(close_box ? "close box" : "Cancel button");
        HeldReads h;
        GuiProject& p = h.p;
        p.StartOnSettings();
        StartForm& form = *p.program.Form();
        // After a passed Check the compile reads the workbook in its window.
        form.RunConfigFileCommand("Check");
        ASSERT_TRUE(p.program.state.workbook.check_passed);
        p.dialogs.boxes.clear();
        h.held = true;

        bool seen_reading = false;
        WhenReady([&p] { return ReadingWindow(p) != nullptr; },
                  [&] {
                      CompileWindow* w = ReadingWindow(p);
                      seen_reading = true;
                      EXPECT_TRUE(w->isVisible());
                      auto* bar = w->findChild<QProgressBar*>("CompileBar");
                      EXPECT_EQ(bar->minimum(), 0);
                      EXPECT_EQ(bar->maximum(), 0) << "a busy bar";
                      EXPECT_EQ(w->ButtonCaption(), "Cancel");
                      if (close_box)
                          w->close();
                      else
                          QTest::mouseClick(w->findChild<QPushButton*>("OKButton"), Qt::LeftButton);
                  });
        std::string log, progress, caption;
        WhenReady(
            [&p] {
                CompileWindow* w = p.program.ActiveCompileWindow();
                return w && !w->Running();
            },
            [&] {
                CompileWindow* w = p.program.ActiveCompileWindow();
                log = w->LogText();
                progress = w->findChild<QLabel*>("CompLabel")->text().toStdString();
                caption = w->ButtonCaption();
                if (w->isVisible())
                    QTest::mouseClick(w->findChild<QPushButton*>("OKButton"), Qt::LeftButton);
            });
        QTest::keyClick(&form, Qt::Key_F2);
        EXPECT_TRUE(seen_reading);
        EXPECT_NE(log.find("Compilation canceled !"), std::string::npos) << log;
        EXPECT_EQ(progress, "Compilation canceled by the user !");
        EXPECT_TRUE(close_box || caption == "OK") << caption;
        EXPECT_TRUE(p.dialogs.boxes.empty()) << p.dialogs.boxes.front().text;
        EXPECT_FALSE(FileExists(p.dir / "plant.src"));
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

// Before the compile window, the checks read the workbook: the main window
// keeps painting with a wait cursor and drops clicks, then the compile runs on
// the workbook already read.
TEST(WorkbookRead, TheMainWindowWaitsWithAWaitCursorAndTakesNoInput) {
    HeldReads h;
    GuiProject& p = h.p;
    p.StartOnSettings();
    StartForm& form = *p.program.Form();
    h.held = true;
    auto* lock = form.findChild<QCheckBox*>("ckbLock");
    auto* panel = form.findChild<QLabel*>("StatusPanel4");
    bool seen_waiting = false;
    WhenReady(
        [&] {
            return QApplication::overrideCursor() != nullptr &&
                   panel->text() == "Reading the configuration file...";
        },
        [&] {
            seen_waiting = true;
            EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
            EXPECT_EQ(p.program.ActiveCompileWindow(), nullptr);
            QTest::mouseClick(lock, Qt::LeftButton);
            EXPECT_TRUE(lock->isChecked()) << "a click while reading was taken";
            h.gate->Open();
        });
    std::string log;
    WhenReady(
        [&p] {
            CompileWindow* w = p.program.ActiveCompileWindow();
            return w && w->isVisible() && !w->Running();
        },
        [&] {
            CompileWindow* w = p.program.ActiveCompileWindow();
            log = w->LogText();
            QTest::mouseClick(w->findChild<QPushButton*>("OKButton"), Qt::LeftButton);
        });
    QTest::keyClick(&form, Qt::Key_F2);
    EXPECT_TRUE(seen_waiting);
    EXPECT_NE(log.find("Compilation successful !"), std::string::npos) << log;
    EXPECT_TRUE(lock->isChecked());
    EXPECT_NE(panel->text(), "Reading the configuration file...");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace kv
