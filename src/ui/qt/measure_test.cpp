// Measurements, not tests: run with --gtest_also_run_disabled_tests to see what
// the compile window costs next to a compile without a window.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <cstdio>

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
constexpr int kRows = 25000;

void WriteLargeProject(testing::GuiProject& p) {
    std::vector<std::string> lines = {
        "[TARVEL_Configurator]", "KVCVersion=1.2",       "MinConfVers=3.0.0",
        "AppName=Test Plant",    "OutputFileName=*.src", "OutputFilePath=PGCrtProj",
        "[SourceFile]",          "Versions=3,5",         "DataSheet=" + std::to_string(kSheets)};
    Workbook wb = testing::PlantWorkbook(0);
    wb.sheets.pop_back();
    for (int d = 1; d <= kSheets; ++d) {
        const std::string name = "Pumps" + std::to_string(d);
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

double Compile(testing::GuiProject& p, bool window) {
    p.StartOnSettings();
    p.program.Form()->LoadGroups(false);
    CheckContext checks{p.program.values,    p.program.app, p.program.workbook,
                        p.program.catalogue, p.dialogs,     *p.program.Form()};
    QElapsedTimer clock;
    CompileCommandContext command{checks, p.program.groups, [&](const CompileRunner& run) {
                                      clock.start();
                                      if (window) {
                                          CompileWindow w(false, [&](CompileView& v) {
                                              run(v);
                                              v.SetButtonCaption("Close");
                                          });
                                          testing::WhenReady([&] { return !w.Running(); },
                                                             [&] { w.close(); }, 600000);
                                          w.exec();
                                      } else {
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
    testing::GuiProject a, b;
    WriteLargeProject(a);
    WriteLargeProject(b);
    const double bare = Compile(a, false);
    const double shown = Compile(b, true);
    std::printf("100,000 data lines: %.3f s without a window, %.3f s in the compile window\n", bare,
                shown);
}

}  // namespace
}  // namespace kv
