#pragma once

// For the ui tests: a project folder with an application file in the catalogue,
// workbooks written as files, and the state the checks and the compile command
// work on.

#include <string>
#include <vector>

#include "application/catalogue.h"
#include "application/scrambling.h"
#include "environment/recording_dialogs.h"
#include "environment/test_support.h"
#include "ui/settings_file.h"
#include "ui/workbook_checks.h"
#include "workbook/workbook_writer.h"

namespace kv::testing {

// Versions 3..5, output "*.src", one data sheet "Pumps" with a Name column.
inline const std::vector<std::string> kPlantApplication = {
    "[TARVEL_Configurator]", "KVCVersion=1.2",       "MinConfVers=3.0.0",
    "AppName=Test Plant",    "OutputFileName=*.src", "OutputFilePath=PGCrtProj",
    "[SourceFile]",          "Versions=3,5",         "DataSheet=1",
    "[DataPoint1]",          "DataTableName=Pumps",  "MaxLines=50,50",
    "FixDataRow=Name",       "MacroName=PumpCtl",    "MacroVersion=2",
};

// A workbook with a global sheet (version, application) and a Pumps sheet.
inline Workbook PlantWorkbook(double version = 4, const std::string& application = "plant") {
    Workbook wb;
    Sheet global("KVC-Global");
    global.SetText(1, 1, "Version");
    global.SetNumber(1, 2, version);
    global.SetText(2, 1, "FileName");
    global.SetText(2, 2, application);
    Sheet pumps("Pumps");
    pumps.SetText(1, 1, "CLC");
    pumps.SetText(1, 2, "Name");
    pumps.SetText(2, 1, "*");
    pumps.SetText(2, 2, "P1");
    pumps.SetText(3, 1, "A");
    pumps.SetText(3, 2, "P2");
    pumps.SetText(4, 1, "End");
    wb.sheets.push_back(std::move(global));
    wb.sheets.push_back(std::move(pumps));
    return wb;
}

// Records what the checks ask of the main window.
class RecordingWindow : public MainWindowHooks {
  public:
    void LoadGroups(bool set_changes) override {
        calls.push_back(set_changes ? "LoadGroups(true)" : "LoadGroups(false)");
    }
    void ShowApplicationName(const std::string& application_name, const std::string& workbook_path,
                             const std::string& project_directory,
                             const std::string& output_file_name) override {
        calls.push_back("ShowApplicationName(" + application_name + "," + output_file_name + ")");
    }
    void SetWorkbookPathEditable(bool) override { calls.push_back("SetWorkbookPathEditable"); }
    void SetActiveInfoFile(int index) override { info_files.push_back(index); }
    std::vector<std::string> calls;
    std::vector<int> info_files;  // catalogue indexes given to SetActiveInfoFile
};

struct Project {
    Project() {
        values.version_text = "3.0.000";
        values.project_directory = dir.path();
        values.project_name = "plant";
        values.settings_path = dir / "plant.kvcf";
        values.pg5_version = 21;
        values.pg5_version_text = "21265";
        InitGroups(groups);
        WriteApplication("plant", kPlantApplication);
    }

    // Writes base.ravo (scrambled) into the project folder and catalogues it.
    void WriteApplication(const std::string& base, const std::vector<std::string>& lines) {
        std::string bytes;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            bytes += ScrambleLine(lines[i], static_cast<long long>(i)) + "\r\n";
        }
        std::string path = dir.Write(base + ".ravo", bytes);
        int slot = catalogue.Find(base);
        if (slot == 0)
            slot = ++catalogue.count;
        catalogue.entries[slot] = CatalogueEntry{"Test Plant", "", "", base, path};
    }
    std::string WriteWorkbook(const std::string& name, const Workbook& wb) {
        std::string path = dir / name;
        std::string error;
        if (!WriteWorkbookFile(wb, path, &error))
            throw std::runtime_error("cannot write " + path + ": " + error);
        return path;
    }
    CheckContext Checks() { return CheckContext{values, app, state, catalogue, dialogs, window}; }

    TempDir dir;
    ProgramValues values;
    ApplicationDefinition app;
    WorkbookState state;
    ApplicationCatalogue catalogue;
    RecordingDialogs dialogs;
    RecordingWindow window;
    GroupSettings groups;
};

}  // namespace kv::testing
