#include "ui/qt/start_form.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDate>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "environment/paths.h"
#include "environment/text.h"
#include "ui/qt/elided_label.h"
#include "ui/qt/info_windows.h"
#include "ui/qt/key_preview.h"
#include "ui/qt/logo.h"
#include "ui/qt/qt_text.h"
#include "workbook/workbook_family.h"

namespace kv {

namespace {

// The window's smallest size: 6840 x 7330 twips at 15 twips per pixel.
constexpr int kMinWidth = 456;
constexpr int kMinHeight = 489;

const QColor kRangeColour(255, 255, 0);  // yellow: a group limited by an indexes range

QAction* AddButton(QToolBar* bar, const QString& key, QStyle::StandardPixmap icon,
                   const QString& tooltip) {
    QAction* action = bar->addAction(bar->style()->standardIcon(icon), key);
    action->setObjectName(key);
    if (!tooltip.isEmpty())
        action->setToolTip(tooltip);
    // Reachable with Tab and pressed with Space, like any other button.
    if (QWidget* button = bar->widgetForAction(action))
        button->setFocusPolicy(Qt::TabFocus);
    return action;
}

void AddStretch(QToolBar* bar) {
    auto* spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
}

}  // namespace

std::string SearchPathFileName(const std::string& path, std::string& file) {
    const std::size_t tail = path.size() >= 4 ? path.size() - 4 : 0;
    if (path.find('.', tail) == std::string::npos) {
        file.clear();
        return path;
    }
    const std::size_t sep = LastSeparator(path);
    if (sep == std::string::npos) {
        // A bare file name: no folder to start in.
        file = path;
        return "";
    }
    file = path.substr(sep + 1);
    return path.substr(0, sep);
}

QString FilterToQt(const std::string& filter) {
    const QStringList parts = ToQ(filter).split('|');
    QStringList filters;
    for (int i = 0; i < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        QString patterns = i + 1 < parts.size() ? parts[i + 1] : parts[i];
        patterns = patterns.split(';', Qt::SkipEmptyParts).join(' ').trimmed();
        if (patterns.isEmpty())
            continue;
        // Qt takes the patterns from the description's parentheses.
        if (description.endsWith(')') && description.contains('(')) {
            description = description.left(description.lastIndexOf('(')).trimmed();
        }
        if (description.isEmpty())
            description = patterns;
        filters << description + " (" + patterns + ")";
    }
    return filters.join(";;");
}

QString BrowseFilter(const std::string& filter) {
    return FilterToQt(filter) +
           QStringLiteral(
               ";;All configuration workbooks (*.xls *.xlsx *.xlsm *.sxc *.ods)"
               ";;All files (*)");
}

StartForm::StartForm(StartFormContext ctx, QWidget* parent) : QMainWindow(parent), ctx_(ctx) {
    setObjectName("StartForm");
    BuildControls();
    choose_file = [this](const FileRequest& request) -> std::optional<std::string> {
        QFileDialog dialog(this, request.title, request.directory, request.filter);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        if (!request.file_name.isEmpty())
            dialog.selectFile(request.file_name);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        return PathFromQ(dialog.selectedFiles().front());
    };
    new KeyPreview(this, [this](int key, Qt::KeyboardModifiers mods, bool act) {
        return HandleKey(key, mods, act);
    });
}

void StartForm::BuildControls() {
    setWindowTitle(QStringLiteral("TARVEL Configurator "));
    setMinimumSize(kMinWidth, kMinHeight);

    general_bar_ = new QToolBar(QStringLiteral("General"), this);
    general_bar_->setObjectName("tbrGeneral");
    general_bar_->setMovable(false);
    general_bar_->setFloatable(false);
    general_bar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    general_bar_->setContextMenuPolicy(Qt::PreventContextMenu);
    AddButton(general_bar_, "Compile", QStyle::SP_MediaPlay,
              "Compile config. file and create an output file");
    AddStretch(general_bar_);
    AddButton(general_bar_, "About", QStyle::SP_MessageBoxInformation, "About TARVEL Configutator");
    AddButton(general_bar_, "Help", QStyle::SP_DialogHelpButton, "");
    AddButton(general_bar_, "Exit", QStyle::SP_DialogCloseButton, "Exit TARVEL Configurator");
    addToolBar(Qt::TopToolBarArea, general_bar_);
    connect(general_bar_, &QToolBar::actionTriggered, this,
            [this](QAction* action) { RunGeneralCommand(action->objectName()); });

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    auto* image = new LogoView(40, central);
    image->setObjectName("imgTarvel");
    layout->addWidget(image, 0, Qt::AlignHCenter);

    auto* frame1 = new QGroupBox(QStringLiteral("Configuration File"), central);
    frame1->setObjectName("Frame1");
    auto* frame1_layout = new QVBoxLayout(frame1);
    config_bar_ = new QToolBar(QStringLiteral("Configuration File"), frame1);
    config_bar_->setObjectName("tbrConfigFile");
    config_bar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    config_bar_->setIconSize(QSize(16, 16));
    AddButton(config_bar_, "Edit", QStyle::SP_FileDialogDetailedView,
              "Edit the configuration file");
    AddButton(config_bar_, "Check", QStyle::SP_DialogApplyButton, "Check the configuration file");
    AddButton(config_bar_, "Info", QStyle::SP_FileDialogInfoView,
              "Help file for the configuration file");
    AddButton(config_bar_, "Browse", QStyle::SP_DirOpenIcon, "Change the configuration file");
    AddStretch(config_bar_);
    connect(config_bar_, &QToolBar::actionTriggered, this,
            [this](QAction* action) { RunConfigFileCommand(action->objectName()); });
    frame1_layout->addWidget(config_bar_);
    auto* path_row = new QHBoxLayout;
    data_file_box_ = new QLineEdit(frame1);
    data_file_box_->setObjectName("DataFileBox");
    data_file_box_->setToolTip(QStringLiteral("Configuration file (unlock to edit)"));
    lock_box_ = new QCheckBox(QStringLiteral("Lock"), frame1);
    lock_box_->setObjectName("ckbLock");
    path_row->addWidget(data_file_box_, 1);
    path_row->addWidget(lock_box_);
    frame1_layout->addLayout(path_row);
    oo_box_ = new QCheckBox(QStringLiteral("Use OpenOffice"), frame1);
    oo_box_->setObjectName("ckbOO");
    frame1_layout->addWidget(oo_box_);
    layout->addWidget(frame1);

    connect(lock_box_, &QCheckBox::toggled, this, [this](bool locked) {
        Button("Browse")->setEnabled(!locked);
        data_file_box_->setReadOnly(locked);
    });
    connect(oo_box_, &QCheckBox::toggled, this, [this](bool on) {
        if (ready_) {
            ctx_.registry.RegSetString(kHkeyLocalMachine, kProgramKey, "OpenOffice", on ? "1" : "0",
                                       ctx_.dialogs);
        }
        ctx_.values.use_openoffice = on ? 1 : 0;
    });

    auto* frame2 = new QGroupBox(QStringLiteral("Output File"), central);
    frame2->setObjectName("Frame2");
    auto* frame2_layout = new QVBoxLayout(frame2);
    out_file_name_ = new QLineEdit(frame2);
    out_file_name_->setObjectName("OutFileName");
    // Settled by the checks from the application file: shown, not typed.
    out_file_name_->setReadOnly(true);
    frame2_layout->addWidget(out_file_name_);
    layout->addWidget(frame2);

    groups_frame_ = new QGroupBox(QStringLiteral("Groups selection"), central);
    groups_frame_->setObjectName("frmGroups");
    auto* grid = new QGridLayout(groups_frame_);
    grid->setHorizontalSpacing(4);
    for (int i = 0; i < GroupTable::size(); ++i) {
        // "&" would be taken for a mnemonic marker.
        QString letter(QChar(GroupTable::LetterOf(i)));
        if (letter == "&")
            letter = "&&";
        auto* box = new QCheckBox(letter, groups_frame_);
        box->setObjectName("ckbGroup");
        box->setProperty("index", i);
        box->installEventFilter(this);
        group_boxes_[static_cast<std::size_t>(i)] = box;
        // Left-aligned at its own width: the highlight hugs the box.
        grid->addWidget(box, i / 10, i % 10, Qt::AlignLeft);
    }
    layout->addWidget(groups_frame_);
    layout->addStretch(1);
    setCentralWidget(central);

    popup_ = new QMenu(QStringLiteral("Popup"), this);
    popup_->setObjectName("MenuPopup");
    QAction* edit = popup_->addAction(QStringLiteral("Edit"));
    edit->setObjectName("editIndexes");
    QAction* clear = popup_->addAction(QStringLiteral("Clear"));
    clear->setObjectName("clearIndexes");
    connect(edit, &QAction::triggered, this, &StartForm::EditIndexes);
    connect(clear, &QAction::triggered, this, &StartForm::ClearIndexes);

    QStatusBar* bar = statusBar();
    bar->setObjectName("StatusBar");
    bar->setSizeGripEnabled(true);
    for (int i = 0; i < 4; ++i) {
        // The text panel cuts what does not fit with an ellipsis.
        QLabel* panel = i == 3 ? new ElidedLabel(QString(), bar) : new QLabel(bar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setFrameShadow(QFrame::Sunken);
        panels_[static_cast<std::size_t>(i)] = panel;
        bar->addPermanentWidget(panel, i == 3 ? 1 : 0);
    }
    // The date shows during two ticks of six, the time during the others.
    panels_[1]->setVisible(false);

    timer_ = new QTimer(this);
    timer_->setObjectName("Timer1");
    connect(timer_, &QTimer::timeout, this, &StartForm::TimerTick);

    resize(560, 560);
}

QAction* StartForm::Button(const QString& key) const {
    for (QToolBar* bar : {general_bar_, config_bar_}) {
        for (QAction* action : bar->actions()) {
            if (action->objectName().compare(key, Qt::CaseInsensitive) == 0)
                return action;
        }
    }
    return nullptr;
}

void StartForm::CentreOnScreen() {
    QScreen* s = screen();
    if (!s)
        return;
    const QRect area = s->availableGeometry();
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

void StartForm::Load() {
    CentreOnScreen();
    panels_[0]->setText(ToQ("Version " + ctx_.values.version_text));
    ShowDateTime();
    if (ctx_.values.openoffice_available) {
        oo_box_->setEnabled(true);
        oo_box_->setChecked(ctx_.values.use_openoffice != 0);
    } else {
        oo_box_->setEnabled(false);
        oo_box_->setChecked(false);
    }
    // The box is what the user sees: the workbooks are read the way it says.
    ctx_.values.use_openoffice = oo_box_->isChecked() ? 1 : 0;

    timer_->setInterval(3000);
    timer_->start();
    Button("Info")->setEnabled(false);
    panels_[3]->setText(ToQ(ctx_.values.status_texts[0]));

    if (ctx_.values.pg5_version != 0)
        SetWorkbookPathEditable(false);
    if (ctx_.values.command_kind == CommandKind::Settings) {
        if (ctx_.values.settings_load_failed) {
            SetWorkbookPathEditable(true);
        } else if (ReadGroupSettings(ctx_.values, ctx_.groups)) {
            ShowGroups();
        }
    }
    if (ctx_.values.settings_load_failed && commands.create_workbook)
        commands.create_workbook();
    ShowApplicationName(ctx_.app.app_name, ctx_.values.workbook_path, ctx_.values.project_directory,
                        ctx_.app.output_file_name);
    ready_ = true;
    lock_box_->setChecked(true);
    Button("Browse")->setEnabled(false);
    data_file_box_->setReadOnly(true);
}

// `DesabledBrowse`: its two other switches have no control here.
void StartForm::SetWorkbookPathEditable(bool editable) {
    lock_box_->setChecked(!editable);
    Button("Browse")->setEnabled(editable);
    data_file_box_->setReadOnly(!editable);
}

void StartForm::ShowApplicationName(const std::string& application_name,
                                    const std::string& workbook_path,
                                    const std::string& project_directory,
                                    const std::string& output_file_name) {
    ctx_.workbook.window_title = WindowTitleText(application_name);
    QString caption = ToQ(ctx_.workbook.window_title);
    // A workbook named on the command line comes with a PG5 version but without
    // a settings file: nothing to show in brackets.
    if (ctx_.values.pg5_version != 0 && !ctx_.values.settings_path.empty()) {
        caption += " [" + PathToQ(ctx_.values.settings_path) + "]";
    }
    setWindowTitle(caption);
    data_file_box_->setText(PathToQ(workbook_path));
    out_file_name_->setText(ToQ(output_file_name));
}

void StartForm::SetActiveInfoFile(int index) {
    Button("Info")->setEnabled(true);
    active_info_file_.clear();
    if (index < 1 || index > kMaxCatalogueEntries)
        return;
    const CatalogueEntry& entry = ctx_.catalogue.entries[static_cast<std::size_t>(index)];
    // The name is kept also without an info file: the "no help" message names
    // the application now loaded, not an earlier one.
    info_app_name_ = entry.app_name;
    if (!entry.info_file_path.empty() && FileExists(entry.info_file_path)) {
        active_info_file_ = entry.info_file_path;
    }
}

void StartForm::LoadGroups(bool set_changes) {
    for (int i = 0; i < GroupTable::size(); ++i) {
        ctx_.groups.groups[i].selected = group_boxes_[static_cast<std::size_t>(i)]->isChecked();
    }
    if (set_changes)
        DetectGroupChanges(ctx_.groups);
}

void StartForm::Highlight(int index, bool on) {
    QCheckBox* box = group_boxes_[static_cast<std::size_t>(index)];
    if (!on) {
        // Back to what the box inherits: a palette kept from the highlight would
        // keep the sheet's yellow in the indicator's roles.
        box->setStyleSheet(QString());
        box->setPalette(QPalette());
        box->setFont(QFont());
        box->setAutoFillBackground(false);
        return;
    }
    QFont font = box->font();
    font.setBold(true);
    box->setFont(font);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, kRangeColour);
    box->setPalette(palette);
    box->setAutoFillBackground(true);
    // The style paints only the indicator from the palette; the sheet colours the
    // whole box.
    box->setStyleSheet(QStringLiteral("QCheckBox { background-color: #ffff00; }"));
}

void StartForm::ShowGroups() {
    for (int i = 0; i < GroupTable::size(); ++i) {
        const Group& group = ctx_.groups.groups[i];
        QCheckBox* box = group_boxes_[static_cast<std::size_t>(i)];
        box->setChecked(group.selected != 0);
        box->setToolTip(ToQ(group.indexes_range));
        Highlight(i, group.selected != 0 && !group.indexes_range.empty());
    }
}

void StartForm::EditIndexes() {
    if (popup_index_ < 0 || popup_index_ >= GroupTable::size())
        return;
    Group& group = ctx_.groups.groups[popup_index_];
    std::optional<std::string> answer =
        ctx_.dialogs.InputBox("Indexes Range :", "Set Indexes", group.indexes_range);
    if (!answer || answer->empty())
        return;
    group.indexes_range = *answer;
    group_boxes_[static_cast<std::size_t>(popup_index_)]->setToolTip(ToQ(*answer));
    Highlight(popup_index_, true);
}

void StartForm::ClearIndexes() {
    if (popup_index_ < 0 || popup_index_ >= GroupTable::size())
        return;
    ctx_.groups.groups[popup_index_].indexes_range.clear();
    QCheckBox* box = group_boxes_[static_cast<std::size_t>(popup_index_)];
    box->setToolTip(QString());
    Highlight(popup_index_, false);
    box->setChecked(false);
}

bool StartForm::eventFilter(QObject* watched, QEvent* event) {
    // The menu key or Shift+F10 on a focused group box: its pop-up menu.
    bool menu_key = false;
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        menu_key = key->key() == Qt::Key_Menu ||
                   (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier);
    } else if (event->type() == QEvent::ContextMenu) {
        menu_key = static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard;
    }
    if (menu_key) {
        auto* box = qobject_cast<QCheckBox*>(watched);
        if (box && box->objectName() == "ckbGroup") {
            if (!popup_->isVisible()) {
                popup_index_ = box->property("index").toInt();
                popup_->popup(box->mapToGlobal(QPoint(0, box->height())));
            }
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonPress) {
        auto* box = qobject_cast<QCheckBox*>(watched);
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (box && box->objectName() == "ckbGroup" && mouse->button() == Qt::RightButton) {
            popup_index_ = box->property("index").toInt();
            popup_->popup(box->mapToGlobal(mouse->position().toPoint()));
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void StartForm::SyncDataFile() {
    const QString text = data_file_box_->text();
    if (text.compare(PathToQ(ctx_.values.workbook_path), Qt::CaseInsensitive) == 0)
        return;
    ctx_.values.workbook_path = PathFromQ(text);
    ShowApplicationName("", ctx_.values.workbook_path, ctx_.values.project_directory, "");
}

bool StartForm::HandleKey(int key, Qt::KeyboardModifiers mods, bool act) {
    QString command;
    if ((key == Qt::Key_F2 && mods == Qt::NoModifier) ||
        (key == Qt::Key_K && mods == Qt::ControlModifier)) {
        command = "Compile";
    } else if (key == Qt::Key_E && mods == Qt::ControlModifier) {
        command = "Edit";
    } else {
        return false;
    }
    if (act) {
        if (command == "Compile") {
            RunGeneralCommand(command);
        } else {
            RunConfigFileCommand(command);
        }
    }
    return true;
}

void StartForm::RunGeneralCommand(const QString& key) {
    if (key.compare("Compile", Qt::CaseInsensitive) == 0) {
        SyncDataFile();
        if (commands.compile)
            commands.compile();
    } else if (key.compare("About", Qt::CaseInsensitive) == 0) {
        AboutWindow about({ctx_.values, ctx_.catalogue.report, ctx_.dialogs, ctx_.shell}, this);
        about.exec();
    } else if (key.compare("Help", Qt::CaseInsensitive) == 0) {
        ShowHelpFile();
    } else if (key.compare("Exit", Qt::CaseInsensitive) == 0) {
        close();
    }
}

void StartForm::RunConfigFileCommand(const QString& key) {
    if (key.compare("Edit", Qt::CaseInsensitive) == 0) {
        SyncDataFile();
        if (commands.edit)
            commands.edit();
    } else if (key.compare("Check", Qt::CaseInsensitive) == 0) {
        SyncDataFile();
        if (commands.check && commands.check()) {
            ctx_.dialogs.Message("Correct ZOZE-Darize sheet of configuration file :\r" +
                                     PathToText(ctx_.values.workbook_path) + "\r\r" +
                                     "TARVEL Configuration for " + ctx_.app.app_name,
                                 Icon::Information, ctx_.workbook.window_title);
        }
    } else if (key.compare("Info", Qt::CaseInsensitive) == 0) {
        OpenInfoFile();
    } else if (key.compare("Browse", Qt::CaseInsensitive) == 0) {
        BrowseDataFile();
    }
}

void StartForm::ShowHelpFile() {
    const std::string path = PathToText(ctx_.values.help_file);
    if (!OpenDocument("Open", path, "", "", 5, ctx_.shell))
        OpenerFailed(path);
}

void StartForm::OpenerFailed(const std::string& file) {
    if (!active_info_file_.empty() && file == PathToText(active_info_file_)) {
        ctx_.dialogs.Message("Windows cannot open the file : \r" + file, Icon::Exclamation, "",
                             Buttons::Ok);
    } else if (file == PathToText(ctx_.values.help_file)) {
        ctx_.dialogs.Message(HelpFailureText(file), Icon::Exclamation, "", Buttons::Ok);
    }
}

void StartForm::OpenInfoFile() {
    if (active_info_file_.empty()) {
        ctx_.dialogs.Message(
            "No help available, please read the manual of the " + info_app_name_ + " application.",
            Icon::None, "", Buttons::Ok);
        return;
    }
    if (!OpenDocument("Open", PathToText(active_info_file_), "", "", 1, ctx_.shell)) {
        ctx_.dialogs.Message("Windows cannot open the file : \r" + PathToText(active_info_file_),
                             Icon::Exclamation, "", Buttons::Ok);
    }
}

void StartForm::BrowseDataFile() {
    ProgramValues& v = ctx_.values;
    const QString box_text = data_file_box_->text();
    v.workbook_path = box_text.isEmpty() ? v.project_directory : PathFromQ(box_text);

    std::string filter;
    if (v.use_openoffice != 0) {
        filter = "Data File (*.sxc;*.xls)|*.sxc;*.xls";
    } else {
        filter = FamilyFilter(v.workbook_extension.empty() ? v.expected_extension
                                                           : v.workbook_extension);
    }
    std::string file;
    const std::string directory = SearchPathFileName(v.workbook_path, file);

    FileRequest request{QStringLiteral("Select data file"), BrowseFilter(filter),
                        PathToQ(directory), PathToQ(file)};
    std::optional<std::string> chosen = choose_file ? choose_file(request) : std::nullopt;
    if (!chosen || chosen->empty())
        return;
    if (PathToQ(*chosen).compare(PathToQ(v.workbook_path), Qt::CaseInsensitive) == 0)
        return;
    data_file_box_->setText(PathToQ(*chosen));
    SyncDataFile();
    if (v.pg5_version != 0) {
        LoadGroups(true);
        bool save = true;
        SaveSettings(save, v, ctx_.groups);
        SetWorkbookPathEditable(false);
    }
}

void StartForm::ShowDateTime() {
    // Fixed forms, whatever the machine's locale.
    panels_[1]->setText(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    panels_[2]->setText(QTime::currentTime().toString(QStringLiteral("HH:mm")));
}

void StartForm::ShowReading(bool reading) {
    QLabel* panel = panels_[3];
    reading_ = reading;
    if (reading) {
        panel->setText(QStringLiteral("Reading the configuration file..."));
        return;
    }
    const std::int16_t shown = ctx_.values.status_cycle > 0 ? ctx_.values.status_cycle - 1 : 0;
    panel->setText(ToQ(ctx_.values.status_texts[static_cast<std::size_t>(shown % 6)]));
}

void StartForm::TimerTick() {
    std::int16_t& counter = ctx_.values.status_cycle;
    if (counter > 5 || counter < 0)
        counter = 0;
    ShowDateTime();
    if (counter == 3 || counter == 4) {
        if (panels_[1]->isHidden()) {
            panels_[1]->setVisible(true);
            panels_[2]->setVisible(false);
        }
    } else if (!panels_[1]->isHidden()) {
        panels_[1]->setVisible(false);
        panels_[2]->setVisible(true);
    }
    if (!reading_)
        panels_[3]->setText(ToQ(ctx_.values.status_texts[static_cast<std::size_t>(counter)]));
    ++counter;
}

void StartForm::closeEvent(QCloseEvent* event) {
    // Only with a PG5 version are the boxes copied back and checked for changes. Cancel ignores
    // the close, so the window and its timer go on. No closes without saving. Yes saves and then
    // closes.
    if (ctx_.values.pg5_version != 0) {
        LoadGroups(true);
        // Without a settings file there is nowhere to save to: no question.
        if (ctx_.groups.modified && !ctx_.values.settings_path.empty()) {
            Answer answer = ctx_.dialogs.MessageBox(
                "The settings have been modified.\r\nA Compile and Rebuild will be required."
                "\r\n\r\nDo you want to save the new settings ?",
                Icon::Exclamation, "Settings changes", Buttons::YesNoCancel);
            if (answer == Answer::Cancel) {
                event->ignore();
                return;
            }
            if (answer == Answer::Yes) {
                bool save = ctx_.groups.modified;
                SaveSettings(save, ctx_.values, ctx_.groups);
            }
        }
    }
    // The timer is stopped only on a close that is going ahead, after a Cancel has had its chance
    // to return.
    timer_->stop();
    event->accept();
}

}  // namespace kv
