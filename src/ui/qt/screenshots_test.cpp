// The manual's screenshots, taken from the windows themselves: run under a real
// display with KV_SCREENSHOT_DIR naming the folder, for example
//   KV_SCREENSHOT_DIR=docs/manual/kvconfig-manual-images
//   xvfb-run -s "-screen 0 1280x900x24" build/src/ui/qt/qt_tests
//       --gtest_also_run_disabled_tests --gtest_filter='Screenshots.*'
// KV_SCREENSHOT_SUFFIX is added to every file name (for a run with QT_SCALE_FACTOR=2).
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "ui/qt/compile_window.h"
#include "ui/qt/gui_fixture.h"
#include "ui/qt/gui_test_support.h"
#include "ui/qt/start_form.h"

namespace kv {
namespace {

using testing::GuiProject;
using testing::WhenReady;

std::string Folder() {
    const char* dir = std::getenv("KV_SCREENSHOT_DIR");
    return dir != nullptr ? dir : "";
}

void Save(QWidget* window, const std::string& name) {
    const char* suffix = std::getenv("KV_SCREENSHOT_SUFFIX");
    const std::string file = Folder() + "/" + name + (suffix != nullptr ? suffix : "") + ".png";
    QApplication::processEvents();
    EXPECT_TRUE(window->grab().save(QString::fromStdString(file))) << file;
}

void UseExample(GuiProject& p) {
    namespace fs = std::filesystem;
    const fs::path examples = fs::path(KV_SOURCE_DIR) / "examples";
    for (const char* file : {"plant.ravo", "plant.xls", "plant.kvcf"}) {
        fs::copy_file(examples / file, fs::path(p.dir.path()) / file,
                      fs::copy_options::overwrite_existing);
    }
}

// Takes the compile window once its run is over (unless `name` is empty), then
// closes it.
void TakeFinishedCompile(GuiProject& p, const std::string& name) {
    WhenReady(
        [&p] {
            CompileWindow* w = p.program.ActiveCompileWindow();
            return w && w->isVisible() && !w->Running();
        },
        [&p, name] {
            CompileWindow* w = p.program.ActiveCompileWindow();
            if (!name.empty()) {
                QTest::qWait(300);
                Save(w, name);
            }
            w->close();
        });
}

TEST(Screenshots, DISABLED_ForTheManual) {
    if (Folder().empty())
        GTEST_SKIP() << "KV_SCREENSHOT_DIR names no folder";
    {
        GuiProject p;
        UseExample(p);
        p.StartOnSettings();
        StartForm& form = *p.program.Form();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        TakeFinishedCompile(p, "compile-window");
        QTest::keyClick(&form, Qt::Key_F2);
        QTest::qWait(300);
        Save(&form, "main-window");

        // The compile window while it reads the workbook (after a Check; held
        // until taken).
        form.RunConfigFileCommand("Check");
        auto gate = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
        auto open = std::make_shared<bool>(false);
        auto run = p.program.values.run_long_step;
        p.program.values.run_long_step = [run, gate, open](std::function<void()> step) {
            return run([gate, open, step = std::move(step)] {
                std::unique_lock lock(gate->first);
                gate->second.wait(lock, [&] { return *open; });
                lock.unlock();
                step();
            });
        };
        auto release = [gate, open] {
            {
                std::lock_guard lock(gate->first);
                *open = true;
            }
            gate->second.notify_all();
        };
        WhenReady(
            [&p] {
                CompileWindow* w = p.program.ActiveCompileWindow();
                return w && w->Running() && w->isVisible();
            },
            [&p, release] {
                QTest::qWait(400);
                Save(p.program.ActiveCompileWindow(), "compile-window-reading");
                release();
            });
        TakeFinishedCompile(p, "");
        QTest::keyClick(&form, Qt::Key_F2);
        release();
        form.close();
    }
    {
        // An aborted run: two sheets compiled (one without its end mark),
        // the third lacks a column.
        GuiProject p;
        std::vector<std::string> lines = {
            "[TARVEL_Configurator]", "KVCVersion=1.2",       "MinConfVers=3.0.0",
            "AppName=Test Plant",    "OutputFileName=*.src", "OutputFilePath=PGCrtProj",
            "[SourceFile]",          "Versions=3,5",         "DataSheet=3"};
        Workbook wb = testing::PlantWorkbook(0);
        wb.sheets.pop_back();
        for (int d = 1; d <= 3; ++d) {
            const std::string name = "Pumps" + std::to_string(d);
            for (const std::string& l :
                 {"[DataPoint" + std::to_string(d) + "]", "DataTableName=" + name,
                  std::string("MaxLines=20,20"), std::string("FixDataRow=Name"),
                  std::string("MacroName=PumpCtl"), std::string("MacroVersion=2")}) {
                lines.push_back(l);
            }
            Sheet sheet(name);
            sheet.SetText(1, 1, "CLC");
            sheet.SetText(1, 2, d == 3 ? "Label" : "Name");
            for (int r = 0; r < 6; ++r) {
                sheet.SetText(r + 2, 1, "A");
                sheet.SetText(r + 2, 2, "P" + std::to_string(r));
            }
            if (d != 2)
                sheet.SetText(8, 1, "End");
            wb.sheets.push_back(std::move(sheet));
        }
        p.WriteApplication("plant", lines);
        p.WriteWorkbook("plant.xls", wb);
        p.StartOnSettings();
        StartForm& form = *p.program.Form();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        TakeFinishedCompile(p, "compile-window-aborted");
        QTest::keyClick(&form, Qt::Key_F2);
        form.close();
    }
}

}  // namespace
}  // namespace kv
