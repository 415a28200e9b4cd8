#pragma once

#include <QMainWindow>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "application/application_definition.h"
#include "application/catalogue.h"
#include "environment/dialogs.h"
#include "environment/program_values.h"
#include "environment/registry.h"
#include "environment/shell.h"
#include "ui/settings_file.h"
#include "ui/workbook_checks.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class QToolBar;

namespace kv {

// What the main window works on, owned by the program's entry point.
struct StartFormContext {
    ProgramValues& values;
    ApplicationDefinition& app;
    const ApplicationCatalogue& catalogue;
    WorkbookState& workbook;
    GroupSettings& groups;
    Dialogs& dialogs;
    ShellLauncher& shell;
    Registry& registry;
};

// The workbook commands, carried out by the core; the program fills them in
// once the window exists (they report through the window's hooks).
struct StartFormCommands {
    std::function<void()> compile;          // the compile command
    std::function<bool()> check;            // the Check command's checks
    std::function<void()> edit;             // opens the workbook for editing
    std::function<void()> create_workbook;  // a new configuration
};

// An open-file request of Browse; the answer is the chosen native path.
struct FileRequest {
    QString title;
    QString filter;  // Qt form: "Data File (*.sxc *.xls)"
    QString directory;
    QString file_name;
};

// Splits a path: when its last four characters hold a ".", the folder (up to the
// last separator) and the file name; otherwise the whole path and no file name.
std::string SearchPathFileName(const std::string& path, std::string& file);

// A filter of the form "description|pattern|..." in Qt's form. A bare pattern
// ("*.xls") stands for itself.
QString FilterToQt(const std::string& filter);

// The filters Browse offers: `filter` first, then every workbook kind the
// program reads, then all files.
QString BrowseFilter(const std::string& filter);

// `StartForm`: the main window of an interactive run.
class StartForm : public QMainWindow, public MainWindowHooks {
    Q_OBJECT
  public:
    explicit StartForm(StartFormContext ctx, QWidget* parent = nullptr);

    StartFormCommands commands;
    // Shows the open-file dialog; tests replace it with a scripted choice.
    std::function<std::optional<std::string>(const FileRequest&)> choose_file;

    // Loading: what the window shows at the start (run once, before showing).
    void Load();

    // --- operations other parts call
    void LoadGroups(bool set_changes) override;
    void ShowApplicationName(const std::string& application_name, const std::string& workbook_path,
                             const std::string& project_directory,
                             const std::string& output_file_name) override;
    void SetWorkbookPathEditable(bool editable) override;
    void SetActiveInfoFile(int index) override;
    void ShowHelpFile();
    // The opener of `file` (a text) failed after it started: Info and Help say so.
    void OpenerFailed(const std::string& file);
    static std::string HelpFailureText(const std::string& path) {
        return "Cannot open the manual : \r" + path;
    }

    // --- commands (toolbar keys, also for tests)
    void RunGeneralCommand(const QString& key);
    void RunConfigFileCommand(const QString& key);

    // While a workbook is read: the text panel says so.
    void ShowReading(bool reading);

    // One tick of the status bar's timer.
    void TimerTick();

    const std::string& ActiveInfoFile() const { return active_info_file_; }
    bool Ready() const { return ready_; }
    QAction* Button(const QString& key) const;

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildControls();
    void ShowGroups();
    void SyncDataFile();
    void BrowseDataFile();
    void OpenInfoFile();
    void EditIndexes();
    void ClearIndexes();
    void Highlight(int index, bool on);
    void ShowDateTime();
    void CentreOnScreen();
    bool HandleKey(int key, Qt::KeyboardModifiers mods, bool act);

    StartFormContext ctx_;
    bool ready_ = false;
    bool reading_ = false;
    int popup_index_ = -1;
    std::string active_info_file_;
    std::string info_app_name_;

    QToolBar* general_bar_ = nullptr;
    QToolBar* config_bar_ = nullptr;
    QLineEdit* data_file_box_ = nullptr;
    QCheckBox* lock_box_ = nullptr;
    QCheckBox* oo_box_ = nullptr;
    QLineEdit* out_file_name_ = nullptr;
    QGroupBox* groups_frame_ = nullptr;
    std::array<QCheckBox*, 40> group_boxes_{};
    QMenu* popup_ = nullptr;
    QTimer* timer_ = nullptr;
    std::array<QLabel*, 4> panels_{};
};

}  // namespace kv
