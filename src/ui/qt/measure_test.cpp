// Measurements, not tests: run with --gtest_also_run_disabled_tests to see what
// the compile window costs next to a compile without a window.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "compiler/compile_driver.h"
#include "ui/compile_command.h"
#include "ui/qt/compile_window.h"
#include "ui/qt/gui_fixture.h"
#include "ui/qt/gui_test_support.h"
#include "ui/qt/start_form.h"
#include "workbook/workbook_access.h"

namespace kv {
namespace {

// Four sheets of 25,000 lines: 100,000 data lines in all.
constexpr int kSheets = 4;
// With kSheets, 4 x 25,000 gives the 100,000 data lines that the message reports.
constexpr int kRows = 25000;

// Writes settings that declare kSheets data points, each naming a sheet of its own, together with
// a workbook that holds those sheets.
void WriteLargeProject(testing::GuiProject& p) {
    std::vector<std::string> lines = {
        "[TARVEL_Configurator]", "KVCVersion=1.2",       "MinConfVers=3.0.0",
        "AppName=Test Plant",    "OutputFileName=*.src", "OutputFilePath=PGCrtProj",
        "[SourceFile]",          "Versions=3,5",         "DataSheet=" + std::to_string(kSheets)};
    Workbook wb = testing::PlantWorkbook(0);
    // The plant workbook's last sheet is removed before the generated sheets are appended.
    wb.sheets.pop_back();
    for (int d = 1; d <= kSheets; ++d) {
        const std::string name = "Pumps" + std::to_string(d);
        // MaxLines is 25,010 for both values, ten above the row count.
        for (const std::string& l :
             {"[DataPoint" + std::to_string(d) + "]", "DataTableName=" + name,
              "MaxLines=" + std::to_string(kRows + 10) + "," + std::to_string(kRows + 10),
              std::string("FixDataRow=Name"), std::string("MacroName=PumpCtl"),
              std::string("MacroVersion=2")}) {
            lines.push_back(l);
        }
        Sheet sheet(name);
        sheet.SetText(1, 1, "CLC");
        sheet.SetText(1, 2, "Name");
        // Rows 2 to 25,001 hold the data: "A" in column 1 and P0 to P24999 in column 2. Row 1 is
        // the header and row 25,002 holds "End".
        for (int r = 0; r < kRows; ++r) {
            sheet.SetText(r + 2, 1, "A");
            sheet.SetText(r + 2, 2, "P" + std::to_string(r));
        }
        sheet.SetText(kRows + 2, 1, "End");
        wb.sheets.push_back(std::move(sheet));
    }
    p.WriteApplication("plant", lines);
    p.WriteWorkbook("plant.xls", wb);
}

// Calls `seen` for every paint event of the widgets it watches.
class PaintCounter : public QObject {
  public:
    explicit PaintCounter(std::function<void()> seen) : seen_(std::move(seen)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            seen_();
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> seen_;
};

bool UsesOpenOffice(testing::GuiProject& p) {
    const std::string& path = p.program.values.workbook_path;
    // Any path that does not end in ".xls" counts; a path of four characters or fewer does not
    // count.
    return path.size() > 4 && path.substr(path.size() - 4) != ".xls";
}

double Compile(testing::GuiProject& p, bool window) {
    p.StartOnSettings();
    p.program.Form()->LoadGroups(false);
    CheckContext checks{p.program.values,          p.program.state.app, p.program.state.workbook,
                        p.program.state.catalogue, p.dialogs,           *p.program.Form()};
    QElapsedTimer clock;
    // The clock starts inside the runner, so the checks done before the runner is called are not
    // timed.
    CompileCommandContext command{checks, p.program.state.groups, [&](const CompileRunner& run) {
                                      clock.start();
                                      if (window) {
                                          CompileWindow w(false, [&](CompileView& v) { run(v); });
                                          // The window stays open once the compile ends; this
                                          // action closes it after it stops running and gives up
                                          // after 600 s.
                                          testing::WhenReady([&] { return !w.Running(); },
                                                             [&] { w.close(); }, 600000);
                                          w.exec();
                                      } else {
                                          // Without a window, the same runner compiles into a view
                                          // held in memory.
                                          MemoryCompileView view;
                                          run(view);
                                      }
                                  }};
    StartCompile(command);
    const double seconds = clock.elapsed() / 1000.0;
    p.program.Form()->close();
    return seconds;
}

TEST(Measure, DISABLED_CompileWindowCost) {
    // Two separate projects, so the second compile sees nothing left over from the first.
    testing::GuiProject a, b;
    WriteLargeProject(a);
    WriteLargeProject(b);
    const double bare = Compile(a, false);
    const double shown = Compile(b, true);
    std::printf("100,000 data lines: %.3f s without a window, %.3f s in the compile window\n", bare,
                shown);
}

// How long the window thread goes without turning its event loop, and the
// compile window without a paint, during a compile started with F2: once after
// a passed Check (the compile window reads the workbook) and once without (the
// main window reads it first). KV_MEASURE_DIR names a bench project folder
// (bench/run.sh's make_bench_project output, with bench.ravo) and
// KV_MEASURE_EXT the workbook's extension (sxc by default); without it the
// 100,000 lines above. Run it under a real display (xvfb-run) to count paints.
TEST(Measure, DISABLED_WindowThreadGaps) {
    for (const bool checked : {true, false}) {
        // Each pass builds a new project, so the first pass's Check leaves nothing for the second.
        testing::GuiProject p;
        const char* bench = std::getenv("KV_MEASURE_DIR");
        if (bench != nullptr) {
            const std::string dir = bench;
            const char* ext_env = std::getenv("KV_MEASURE_EXT");
            const std::string ext = ext_env != nullptr ? ext_env : "sxc";
            // copy_file throws if the bench folder has no bench.ravo.
            std::filesystem::copy_file(dir + "/bench.ravo", p.dir / "bench.ravo",
                                       std::filesystem::copy_options::overwrite_existing);
            // DataFile points at the bench workbook where it is; only the .ravo file is copied.
            p.dir.Write("plant.kvcf", "[KVCONFIG]\r\nVersion=3.0.000\r\nDataFile=" + dir +
                                          "/bench." + ext + "\r\n[GROUPS]\r\nA=1/1..50\r\nB=1\r\n");
        } else {
            WriteLargeProject(p);
        }
        // KV_MEASURE_INLINE: the workbook read on the window thread, for comparison.
        if (std::getenv("KV_MEASURE_INLINE") != nullptr)
            p.program.values.run_long_step = nullptr;
        p.StartOnSettings();
        StartForm& form = *p.program.Form();
        if (UsesOpenOffice(p))
            form.findChild<QCheckBox*>("ckbOO")->setChecked(true);
        QElapsedTimer clock;
        if (checked) {
            clock.start();
            form.RunConfigFileCommand("Check");
            std::printf("Check: %.3f s\n", clock.elapsed() / 1000.0);
        }

        QElapsedTimer since_turn, since_paint;
        // All gaps are in milliseconds, as measured by QElapsedTimer.
        qint64 longest_turn = 0, longest_paint = 0, paints = 0;
        bool measuring = false;
        CompileWindow* watched = nullptr;
        PaintCounter counter([&] {
            if (!measuring)
                return;
            ++paints;
            // restart returns the time since the last paint, so longest_paint ends up as the
            // largest gap between two paints of any watched child.
            longest_paint = std::max(longest_paint, since_paint.restart());
        });
        QTimer turn;
        turn.setInterval(5);
        QObject::connect(&turn, &QTimer::timeout, [&] {
            if (!measuring)
                return;
            // The timer asks for a tick every 5 ms, so a late tick shows how long the window
            // thread went without turning its loop.
            longest_turn = std::max(longest_turn, since_turn.restart());
            CompileWindow* w = p.program.ActiveCompileWindow();
            // Filters are installed once for each new compile window, on its children. The paint
            // clock restarts there, so time before the window opened is not counted.
            if (w != nullptr && w != watched) {
                watched = w;
                for (QWidget* child : w->findChildren<QWidget*>())
                    child->installEventFilter(&counter);
                since_paint.restart();
            }
            // Once the compile has ended, the last 120 characters of the log are printed,
            // measuring stops and the window closes, which ends the modal exec inside the key
            // click.
            if (w != nullptr && !w->Running() && w->isVisible()) {
                const std::string& log = w->LogText();
                std::printf("...%s\n", log.substr(log.size() > 120 ? log.size() - 120 : 0).c_str());
                measuring = false;
                w->close();
            }
        });
        turn.start();
        measuring = true;
        since_turn.start();
        since_paint.start();
        clock.start();
        // keyClick returns only after F2's handling is over, including the compile window's modal
        // exec, so the clock covers the whole compile.
        QTest::keyClick(&form, Qt::Key_F2);
        const double seconds = clock.elapsed() / 1000.0;
        turn.stop();
        std::printf(
            "%s: F2 to the end %.3f s; longest gap between two event-loop turns %lld ms; "
            "compile window: %lld paints, longest gap %lld ms\n",
            checked ? "after Check" : "without Check", seconds,
            static_cast<long long>(longest_turn), static_cast<long long>(paints),
            static_cast<long long>(longest_paint));
        form.close();
    }
}

}  // namespace
}  // namespace kv
