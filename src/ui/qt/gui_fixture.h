#pragma once

// A project on disk for the GUI tests: the application file beside the program,
// a workbook, a settings file, and the program state with scripted dialogs.

#include <string>
#include <vector>

#include "application/scrambling.h"
#include "environment/recording_dialogs.h"
#include "environment/shell.h"
#include "environment/test_support.h"
#include "startup/startup.h"
#include "ui/qt/gui_program.h"
#include "workbook/workbook.h"
#include "workbook/workbook_writer.h"

namespace kv::testing {

// Versions 3..5, output "*.src", one data sheet "Pumps" with a Name column.
inline std::vector<std::string> PlantApplication(int max_lines = 50) {
    const std::string lines = std::to_string(max_lines);
    return {"[TARVEL_Configurator]", "KVCVersion=1.2",       "MinConfVers=3.0.0",
            "AppName=Test Plant",    "OutputFileName=*.src", "OutputFilePath=PGCrtProj",
            "[SourceFile]",          "Versions=3,5",         "DataSheet=1",
            "[DataPoint1]",          "DataTableName=Pumps",  "MaxLines=" + lines + "," + lines,
            "FixDataRow=Name",       "MacroName=PumpCtl",    "MacroVersion=2"};
}

// A global sheet naming "plant" and a Pumps sheet with `rows` data lines in
// groups A and B by turns.
inline Workbook PlantWorkbook(int rows = 3) {
    Workbook wb;
    Sheet global("KVC-Global");
    global.SetText(1, 1, "Version");
    global.SetNumber(1, 2, 4);
    global.SetText(2, 1, "FileName");
    global.SetText(2, 2, "plant");
    Sheet pumps("Pumps");
    pumps.SetText(1, 1, "CLC");
    pumps.SetText(1, 2, "Name");
    for (int r = 0; r < rows; ++r) {
        pumps.SetText(r + 2, 1, r % 2 ? "B" : "A");
        pumps.SetText(r + 2, 2, "P" + std::to_string(r + 1));
    }
    pumps.SetText(rows + 2, 1, "End");
    wb.sheets.push_back(std::move(global));
    wb.sheets.push_back(std::move(pumps));
    return wb;
}

// Keeps what the shell was asked to open; succeeds unless told otherwise.
class RecordingShell : public ShellLauncher {
  public:
    int Execute(const ShellRequest& request) override {
        requests.push_back(request);
        return result;
    }
    std::vector<ShellRequest> requests;
    int result = 42;
};

struct GuiProject {
    explicit GuiProject(int rows = 3, int max_lines = 50)
        : registry_env("KVCONFIG_REGISTRY", dir / "registry.ini"),
          appdata_env("KVCONFIG_COMMON_APPDATA", dir.MakeDir("appdata")),
          documents_env("KVCONFIG_COMMON_DOCUMENTS", dir.MakeDir("documents")),
          program(dialogs, shell, dir / "registry.ini") {
        WriteApplication("plant", PlantApplication(max_lines));
        workbook = WriteWorkbook("plant.xls", PlantWorkbook(rows));
        settings = dir.Write("plant.kvcf",
                             "[KVCONFIG]\r\nDataFile=plant.xls\r\n[GROUPS]\r\n"
                             "A=1\r\nB=1/1-5\r\n");
    }

    void WriteApplication(const std::string& base, const std::vector<std::string>& lines) {
        std::string bytes;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            bytes += ScrambleLine(lines[i], static_cast<long long>(i)) + "\r\n";
        }
        dir.Write(base + ".ravo", bytes);
    }
    std::string WriteWorkbook(const std::string& name, const Workbook& wb) {
        std::string path = dir / name;
        std::string error;
        WriteWorkbookFile(wb, path, &error);
        return path;
    }

    // The start-up as kvconfig runs it, the main window left open for the test.
    StartupResult Start(std::vector<std::string> arguments, bool wait_for_main_window = false) {
        StartupContext context{program.values,
                               dialogs,
                               program.registry,
                               std::move(arguments),
                               dir.path(),
                               dir.path(),
                               program.Hooks(wait_for_main_window)};
        return RunStartup(context);
    }
    StartupResult StartOnSettings() { return Start({settings, "PG5=21265"}); }

    TempDir dir;
    ScopedEnv registry_env;
    ScopedEnv appdata_env;
    ScopedEnv documents_env;
    RecordingDialogs dialogs;
    RecordingShell shell;
    GuiProgram program;
    std::string workbook;
    std::string settings;
};

}  // namespace kv::testing
