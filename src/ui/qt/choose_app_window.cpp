/*
 * Runs a modal dialog that lists the catalogue's applications and offers four workbook types. The
 * constructor fills the list from catalogue slots 1..count and preselects the first row. It also
 * preselects the type whose extension equals the expected one. Only after that does it connect the
 * selection signal and set ready_. accept refuses an entry whose minimum version check fails;
 * otherwise it fills result_, stores the extension in the registry and closes.
 * QtApplicationChooser builds a fresh dialog per call and copies the result into the caller's
 * choice only when one was chosen.
 */
#include "ui/qt/choose_app_window.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "environment/paths.h"
#include "environment/version.h"
#include "ui/qt/key_preview.h"
#include "ui/qt/qt_text.h"

namespace kv {

ChooseAppWindow::ChooseAppWindow(ChooserContext ctx, const std::string& expected_extension,
                                 QWidget* parent)
    : QDialog(parent), ctx_(ctx) {
    setObjectName("ChoiseApp");
    setWindowTitle(QStringLiteral("TARVEL Configurator Tool"));
    setModal(true);

    auto* label = new QLabel(QStringLiteral("Select an configuration file:"), this);
    label->setObjectName("Label1");
    list_ = new QListWidget(this);
    list_->setObjectName("AppList");
    list_->setSelectionMode(QAbstractItemView::SingleSelection);

    auto* type = new QGroupBox(QStringLiteral("Source File Type"), this);
    type->setObjectName("frmType");
    // Made in the order of their indexes, shown by family.
    const std::pair<const char*, const char*> kTypes[] = {{"XLS - Excel", ".xls"},
                                                          {"SXC - OpenOffice", ".sxc"},
                                                          {"XLSX - Excel", ".xlsx"},
                                                          {"ODS - OpenOffice", ".ods"}};
    for (const auto& [text, extension] : kTypes) {
        auto* button = new QRadioButton(QString::fromLatin1(text), type);
        button->setObjectName("optType");
        // The "index" property is the button's position in types_: 0 xls, 1 sxc, 2 xlsx, 3 ods.
        button->setProperty("index", static_cast<int>(types_.size()));
        types_.emplace_back(button, extension);
    }
    // XLS is checked by default; an exact extension match below replaces it.
    types_[0].first->setChecked(true);
    auto* type_layout = new QVBoxLayout(type);
    // Shown as XLS, XLSX, SXC, ODS while types_ keeps the creation order that the indexes refer
    // to.
    for (int i : {0, 2, 1, 3})
        type_layout->addWidget(types_[static_cast<std::size_t>(i)].first);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName("OKButton");
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName("CancelButton");
    help_ = new QPushButton(QStringLiteral("Help"), this);
    help_->setObjectName("HelpButton");
    connect(ok, &QPushButton::clicked, this, &ChooseAppWindow::accept);
    connect(cancel, &QPushButton::clicked, this, &ChooseAppWindow::reject);
    connect(help_, &QPushButton::clicked, this, &ChooseAppWindow::ShowHelp);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help_);
    buttons->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(type);
    right->addLayout(buttons, 1);
    auto* left = new QVBoxLayout;
    left->addWidget(label);
    left->addWidget(list_, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right);
    resize(460, 300);

    // Loading.
    help_->setEnabled(false);
    // Catalogue slots are 1-based, so list row r maps to entries[r + 1]. The clamp keeps a
    // negative count from adding rows and a count above kMaxCatalogueEntries from reading past
    // entries.
    const int count = std::clamp<int>(ctx_.catalogue.count, 0, kMaxCatalogueEntries);
    for (int i = 1; i <= count; ++i) {
        list_->addItem(ToQ(ctx_.catalogue.entries[static_cast<std::size_t>(i)].app_name));
    }
    // This runs before currentRowChanged is connected and while ready_ is false. So
    // SelectionChanged is not called for the first row, and Help stays disabled until the
    // selection changes.
    if (list_->count() > 0)
        list_->setCurrentRow(0);
    // Exact comparison: any other text, ".SXC" too, keeps the first type.
    for (const auto& [button, extension] : types_) {
        if (expected_extension == extension)
            button->setChecked(true);
    }
    connect(list_, &QListWidget::currentRowChanged, this, &ChooseAppWindow::SelectionChanged);
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    ready_ = true;

    // Only Ctrl+C with exactly the Control modifier is claimed. When act is false the callback
    // just reports the claim without copying.
    new KeyPreview(this, [this](int key, Qt::KeyboardModifiers mods, bool act) {
        if (key != Qt::Key_C || mods != Qt::ControlModifier)
            return false;
        if (act)
            ctx_.dialogs.SetClipboard(ctx_.catalogue.report);
        return true;
    });
}

void ChooseAppWindow::SelectionChanged(int row) {
    if (!ready_)
        return;
    info_file_.clear();
    // Guards the entries index: row 0 reads entries[1], and a row whose slot would pass
    // kMaxCatalogueEntries disables Help.
    if (list_->count() == 0 || row < 0 || row + 1 > kMaxCatalogueEntries) {
        help_->setEnabled(false);
        return;
    }
    const CatalogueEntry& entry = ctx_.catalogue.entries[static_cast<std::size_t>(row + 1)];
    // An empty path or a missing file leaves info_file_ empty, which disables Help.
    if (!entry.info_file_path.empty() && FileExists(entry.info_file_path)) {
        info_file_ = entry.info_file_path;
    }
    help_->setEnabled(!info_file_.empty());
}

void ChooseAppWindow::ShowHelp() {
    if (info_file_.empty()) {
        ctx_.dialogs.Message("No help available for this application.", Icon::None, "",
                             Buttons::Ok);
        return;
    }
    OpenDocument("Open", PathToText(info_file_), "", "", 1, ctx_.shell);
}

void ChooseAppWindow::accept() {
    const int row = list_->currentRow();
    // With no row the result is cleared and the dialog rejected, so Choose returns false.
    if (list_->count() == 0 || row < 0) {
        list_->setCurrentRow(-1);
        result_ = {};
        QDialog::reject();
        return;
    }
    const CatalogueEntry& entry = ctx_.catalogue.entries[static_cast<std::size_t>(row + 1)];
    // When VersionAtLeast fails for the entry's minimum and the program's version text, a message
    // is shown instead of closing.
    if (!VersionAtLeast(entry.min_version, ctx_.version_text)) {
        // The refused entry is named: the user is choosing it, not the
        // application loaded before.
        const std::string version =
            entry.app_name == ctx_.current_app_name ? ctx_.current_app_version : "";
        // Without a version to show the word is left out, not left hanging.
        const std::string shown = version.empty() ? "" : " Version " + version;
        // For example, entry "Test Plant" matching the current application at version 4 gives
        // "Application file "Test Plant" Version 4". Any other entry gives just the quoted name.
        // \r separates the message's lines.
        ctx_.dialogs.Message("Application file \"" + entry.app_name + "\"" + shown +
                                 "\rMinimum TARVEL Configurator version required is : " +
                                 entry.min_version + "\rPlease update the TARVEL Configurator.",
                             Icon::None, "", Buttons::Ok);
        // The dialog stays open so another entry can be picked.
        return;
    }
    result_.chosen = true;
    result_.base_name = entry.file_base_name;
    result_.min_version = entry.min_version;
    // Starts from the first type's extension, then takes the checked button's extension.
    result_.extension = types_[0].second;
    for (const auto& [button, extension] : types_) {
        if (button->isChecked())
            result_.extension = extension;
    }
    // The chosen extension is written to the registry before the dialog closes.
    ctx_.registry.RegSetString(kHkeyLocalMachine, kProgramKey, "DataSheet", result_.extension,
                               ctx_.dialogs);
    QDialog::accept();
}

void ChooseAppWindow::reject() {
    result_ = {};
    QDialog::reject();
}

bool QtApplicationChooser::Choose(ApplicationChoice& choice) {
    ChooseAppWindow window(ctx_, expected_extension_, parent_);
    window.exec();
    const ChooserResult& result = window.Result();
    // Cancel, Escape or an empty list leave choice untouched and return false.
    if (!result.chosen)
        return false;
    choice.base_name = result.base_name;
    choice.min_version = result.min_version;
    choice.extension = result.extension;
    return true;
}

}  // namespace kv
