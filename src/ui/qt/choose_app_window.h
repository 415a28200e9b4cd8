#pragma once

#include <QDialog>
#include <string>
#include <utility>
#include <vector>

#include "application/catalogue.h"
#include "environment/dialogs.h"
#include "environment/registry.h"
#include "environment/shell.h"
#include "ui/application_chooser.h"

class QListWidget;
class QPushButton;
class QRadioButton;

namespace kv {

// What the application chooser reads and where it puts the choice.
struct ChooserContext {
    const ApplicationCatalogue& catalogue;
    const std::string& version_text;         // the program's version
    const std::string& current_app_name;     // the application loaded now, if any
    const std::string& current_app_version;  // and its version
    Dialogs& dialogs;
    Registry& registry;
    ShellLauncher& shell;
};

struct ChooserResult {
    bool chosen = false;
    std::string base_name;    // the chosen entry's file base name
    std::string min_version;  // and its minimum program version
    std::string extension;    // ".xls", ".xlsx", ".sxc" or ".ods"
};

// `ChoiseApp`: picks the application and the type of a new workbook. Entries
// that need a newer program are refused.
class ChooseAppWindow : public QDialog {
    Q_OBJECT
  public:
    ChooseAppWindow(ChooserContext ctx, const std::string& expected_extension,
                    QWidget* parent = nullptr);

    const ChooserResult& Result() const { return result_; }

    void accept() override;  // OKButton
    void reject() override;  // CancelButton, Escape

  private:
    void SelectionChanged(int row);
    void ShowHelp();

    ChooserContext ctx_;
    ChooserResult result_;
    bool ready_ = false;
    std::string info_file_;
    QListWidget* list_;
    // The workbook types offered, each with its extension.
    std::vector<std::pair<QRadioButton*, std::string>> types_;
    QPushButton* help_;
};

// The application chooser port with the `ChoiseApp` dialog.
class QtApplicationChooser : public ApplicationChooser {
  public:
    QtApplicationChooser(ChooserContext ctx, std::string expected_extension,
                         QWidget* parent = nullptr)
        : ctx_(ctx), expected_extension_(std::move(expected_extension)), parent_(parent) {}
    bool Choose(ApplicationChoice& choice) override;

  private:
    ChooserContext ctx_;
    std::string expected_extension_;
    QWidget* parent_;
};

}  // namespace kv
