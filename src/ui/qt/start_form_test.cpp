/*
 * Drives the main window through a GuiProject fixture, which starts the program on a settings file
 * or on a command line and records every message box, input prompt and shell request in scripted
 * fakes. Tests act on the window with simulated keys and clicks, or by calling RunGeneralCommand
 * and RunConfigFileCommand, and read it back through widgets found by object name. Queued dialog
 * answers and inputs are used in order, so each test fills them just before the step that asks.
 * Compiling tests arm CloseCompileWindowWhenDone before the key that compiles, because their
 * checks read what it copied as soon as that key returns.
 */
#include "ui/qt/start_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include "environment/ini_file.h"
#include "environment/paths.h"
#include "ui/qt/compile_window.h"
#include "ui/qt/elided_label.h"
#include "ui/qt/gui_fixture.h"
#include "ui/qt/gui_test_support.h"
#include "ui/qt/logo.h"
#include "workbook/workbook_family.h"

namespace kv {
namespace {

using testing::GuiProject;
using testing::ReadFile;
using testing::WhenReady;

// Group boxes share the object name "ckbGroup", so the index relies on findChildren giving them in
// creation order: 0 is "A", 26 is "@" and 39 is "9", as the first test checks.
QCheckBox* GroupBox(StartForm& form, int index) {
    return form.findChildren<QCheckBox*>("ckbGroup").at(index);
}
// Gives null when no line edit has that name, so callers use it only for names the window creates,
// such as "DataFileBox" and "OutFileName".
QLineEdit* Edit(StartForm& form, const char* name) {
    return form.findChild<QLineEdit*>(name);
}

// Closes the compile window once its run is over, keeping what it showed.
struct CompileSeen {
    // Kept as copied text so the checks after the key press never touch a compile window that the
    // helper has already closed.
    std::string log, sheet_label, progress_label, caption;
};
// The condition holds only for a visible compile window whose run has ended; the action then
// copies the log, the "lblSheet" and "CompLabel" labels and the button caption, then clicks OK.
// `p` and `seen` are captured by reference, so each caller keeps both alive until the test ends.
void CloseCompileWindowWhenDone(GuiProject& p, CompileSeen& seen) {
    WhenReady(
        [&p] {
            CompileWindow* w = p.program.ActiveCompileWindow();
            return w && w->isVisible() && !w->Running();
        },
        [&p, &seen] {
            CompileWindow* w = p.program.ActiveCompileWindow();
            seen.log = w->LogText();
            seen.sheet_label = w->findChild<QLabel*>("lblSheet")->text().toStdString();
            seen.progress_label = w->findChild<QLabel*>("CompLabel")->text().toStdString();
            seen.caption = w->ButtonCaption();
            QTest::mouseClick(w->findChild<QPushButton*>("OKButton"), Qt::LeftButton);
        });
}

TEST(StartForm, OpensOnTheSettingsFile) {
    GuiProject p;
    p.StartOnSettings();
    StartForm* form = p.program.Form();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    // Before anything is compiled the caption has no application name, which leaves two spaces
    // before the bracket; after a compile it reads "for Test Plant [".
    EXPECT_EQ(form->windowTitle().toStdString(), "TARVEL Configurator  [" + p.settings + "]");
    EXPECT_EQ(Edit(*form, "DataFileBox")->text().toStdString(), p.workbook);
    // Locked whatever happened before.
    EXPECT_TRUE(form->findChild<QCheckBox*>("ckbLock")->isChecked());
    EXPECT_TRUE(Edit(*form, "DataFileBox")->isReadOnly());
    EXPECT_FALSE(form->Button("Browse")->isEnabled());
    EXPECT_FALSE(form->Button("Info")->isEnabled());
    // A selected group shows plain; one with a range yellow and bold.
    QCheckBox* a = GroupBox(*form, 0);
    QCheckBox* b = GroupBox(*form, 1);
    EXPECT_EQ(a->text(), "A");
    EXPECT_EQ(GroupBox(*form, 26)->text(), "@");
    EXPECT_EQ(GroupBox(*form, 39)->text(), "9");
    // The doubled ampersand makes Qt draw a literal "&" instead of underlining the next letter as
    // a shortcut.
    EXPECT_EQ(GroupBox(*form, 29)->text(), "&&") << "shown as &, not as a mnemonic";
    EXPECT_TRUE(a->isChecked());
    EXPECT_FALSE(a->font().bold());
    EXPECT_TRUE(b->isChecked());
    EXPECT_TRUE(b->font().bold());
    // B's range "1-5" comes from the fixture's settings; a box with a range is drawn yellow (255,
    // 255, 0) and bold and shows the range as its tooltip. It is saved again as "1/1-5".
    EXPECT_EQ(b->palette().color(QPalette::Window), QColor(255, 255, 0));
    EXPECT_EQ(b->toolTip(), "1-5");
    EXPECT_EQ(form->Button("Compile")->toolTip(), "Compile config. file and create an output file");
    EXPECT_EQ(form->Button("Browse")->toolTip(), "Change the configuration file");
    // The message after << is built only when the check fails, that is when the list is not empty,
    // so front() is never called on an empty list.
    EXPECT_TRUE(p.dialogs.boxes.empty()) << p.dialogs.boxes.front().text;
}

// A successful compile writes plant.src, puts the workbook's application name in the caption,
// fills the output name box and enables Info, all while the window stays open.
TEST(StartForm, F2CompilesAndShowsTheLog) {
    GuiProject p;
    p.StartOnSettings();
    StartForm& form = *p.program.Form();
    CompileSeen seen;
    CloseCompileWindowWhenDone(p, seen);
    QTest::keyClick(&form, Qt::Key_F2);
    EXPECT_NE(seen.log.find("Compiling sheet : Pumps"), std::string::npos) << seen.log;
    EXPECT_NE(seen.log.find("Compilation successful !"), std::string::npos) << seen.log;
    EXPECT_EQ(seen.progress_label, "Compilation successful !");
    EXPECT_EQ(seen.caption, "Close");
    EXPECT_FALSE(ReadFile(p.dir / "plant.src").empty());
    EXPECT_EQ(form.windowTitle().toStdString(),
              "TARVEL Configurator for Test Plant [" + p.settings + "]");
    EXPECT_EQ(Edit(form, "OutFileName")->text(), "plant.src");
    EXPECT_TRUE(form.Button("Info")->isEnabled());
    EXPECT_TRUE(form.isVisible());
}

TEST(StartForm, CtrlKCompilesEvenFromTheEditedPath) {
    GuiProject p;
    // A second workbook beside the first, so the log can show that the compile read the path typed
    // into the box, not the one from the settings.
    std::string other = p.WriteWorkbook("other.xls", testing::PlantWorkbook(2));
    p.StartOnSettings();
    StartForm& form = *p.program.Form();
    // Clicking the lock box unlocks it, which makes the path box editable (asserted next).
    QTest::mouseClick(form.findChild<QCheckBox*>("ckbLock"), Qt::LeftButton);
    QLineEdit* box = Edit(form, "DataFileBox");
    ASSERT_FALSE(box->isReadOnly());
    box->setFocus();
    box->setText(QString::fromStdString(other));
    CompileSeen seen;
    CloseCompileWindowWhenDone(p, seen);
    // The line edit would take Ctrl+K for itself; the window sees it first.
    QTest::keyClick(box, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(box->text().toStdString(), other);
    // The edited text reaches values.workbook_path before the run, as the log's "Data file :" line
    // confirms.
    EXPECT_EQ(p.program.values.workbook_path, other);
    EXPECT_NE(seen.log.find("Data file : " + other), std::string::npos) << seen.log;
    EXPECT_FALSE(ReadFile(p.dir / "plant.src").empty());
}

TEST(StartForm, SamePathInOtherLetterCaseIsNoChange) {
    GuiProject p;
    p.StartOnSettings();
    StartForm& form = *p.program.Form();
    QString upper = QString::fromStdString(p.workbook);
    // Only the file name's letter case changes, so Check treats the path as unchanged:
    // workbook_path keeps the stored spelling, and the message quotes it.
    upper.replace("plant.xls", "PLANT.XLS");
    Edit(form, "DataFileBox")->setText(upper);
    // Nothing is queued; the single box Check shows here is an information box that needs no
    // answer.
    p.dialogs.answers = {};
    form.RunConfigFileCommand("Check");
    EXPECT_EQ(p.program.values.workbook_path, p.workbook);
    ASSERT_EQ(p.dialogs.boxes.size(), 1u);
    EXPECT_EQ(p.dialogs.boxes[0].text, "Correct ZOZE-Darize sheet of configuration file :\r" +
                                           p.workbook + "\r\rTARVEL Configuration for Test Plant");
    EXPECT_EQ(p.dialogs.boxes[0].icon, Icon::Information);
    EXPECT_EQ(p.dialogs.boxes[0].title, "TARVEL Configurator for Test Plant");
}

TEST(StartForm, CancelStopsALongCompile) {
    GuiProject p(30000, 32000);
    p.StartOnSettings();
    StartForm& form = *p.program.Form();
    bool clicked = false;
    // The first handler clicks the button while the run is still going and its caption reads
    // "Cancel"; the helper armed after it then waits for the run to end, when the same button
    // reads "OK".
    WhenReady(
        [&p] {
            CompileWindow* w = p.program.ActiveCompileWindow();
            return w && w->Running() && w->ButtonCaption() == "Cancel";
        },
        [&p, &clicked] {
            clicked = true;
            QTest::mouseClick(p.program.ActiveCompileWindow()->findChild<QPushButton*>("OKButton"),
                              Qt::LeftButton);
        });
    CompileSeen seen;
    CloseCompileWindowWhenDone(p, seen);
    QTest::keyClick(&form, Qt::Key_F2);
    ASSERT_TRUE(clicked);
    EXPECT_NE(seen.log.find("Compilation canceled !"), std::string::npos) << seen.log;
    EXPECT_EQ(seen.progress_label, "Compilation canceled by the user !");
    EXPECT_EQ(seen.caption, "OK");
    // A cancelled run leaves no output file behind.
    EXPECT_FALSE(FileExists(p.dir / "plant.src"));
    EXPECT_TRUE(form.isVisible());
}

TEST(StartForm, GroupRangesAndTheSettingsQuestion) {
    GuiProject p;
    p.StartOnSettings();
    StartForm& form = *p.program.Form();
    auto* menu = form.findChild<QMenu*>("MenuPopup");
    ASSERT_NE(menu, nullptr);

    // Edit on C: the range is set, the box highlighted, the selection kept.
    QCheckBox* c = GroupBox(form, 2);
    // A right click opens the single shared "MenuPopup"; the window remembers which box it was
    // opened for, so Edit and Clear act on that box.
    QTest::mouseClick(c, Qt::RightButton);
    EXPECT_TRUE(menu->isVisible());
    // The answer to the "Indexes Range :" prompt that Edit shows.
    p.dialogs.inputs = {std::string("10-20")};
    menu->findChild<QAction*>("editIndexes")->trigger();
    menu->hide();
    ASSERT_EQ(p.dialogs.prompts.size(), 1u);
    EXPECT_EQ(p.dialogs.prompts[0], "Indexes Range :");
    EXPECT_EQ(c->toolTip(), "10-20");
    EXPECT_TRUE(c->font().bold());
    EXPECT_FALSE(c->isChecked());
    QTest::mouseClick(c, Qt::LeftButton);
    // A box with a range can still be selected by a plain click.
    EXPECT_TRUE(c->isChecked());

    // An empty answer leaves B's range.
    QCheckBox* b = GroupBox(form, 1);
    QTest::mouseClick(b, Qt::RightButton);
    p.dialogs.inputs = {std::string()};
    menu->findChild<QAction*>("editIndexes")->trigger();
    EXPECT_EQ(b->toolTip(), "1-5");

    // Clear on A unchecks it.
    QCheckBox* a = GroupBox(form, 0);
    QTest::mouseClick(a, Qt::RightButton);
    menu->findChild<QAction*>("clearIndexes")->trigger();
    menu->hide();
    EXPECT_FALSE(a->isChecked());
    EXPECT_FALSE(a->font().bold());

    // Cancel keeps the window, Yes saves and closes.
    p.dialogs.answers = {Answer::Cancel, Answer::Yes};
    // The first close uses the queued Cancel and stays open after one question; the second close
    // uses Yes.
    form.close();
    EXPECT_TRUE(form.isVisible());
    ASSERT_EQ(p.dialogs.boxes.size(), 1u);
    EXPECT_EQ(p.dialogs.boxes[0].title, "Settings changes");
    EXPECT_EQ(p.dialogs.boxes[0].text,
              "The settings have been modified.\r\nA Compile and Rebuild will be required."
              "\r\n\r\nDo you want to save the new settings ?");
    EXPECT_EQ(p.dialogs.boxes[0].icon, Icon::Exclamation);
    EXPECT_EQ(p.dialogs.boxes[0].buttons, Buttons::YesNoCancel);
    form.close();
    EXPECT_FALSE(form.isVisible());
    const std::string settings = p.settings;
    // The saved GROUPS entries: A is empty because it was cleared; B and C are selected and hold
    // "1/" before their ranges. DataFile keeps only the file name, not the full path.
    EXPECT_EQ(ReadIniString(settings, "GROUPS", "A"), "");
    EXPECT_EQ(ReadIniString(settings, "GROUPS", "B"), "1/1-5");
    EXPECT_EQ(ReadIniString(settings, "GROUPS", "C"), "1/10-20");
    EXPECT_EQ(ReadIniString(settings, "KVCONFIG", "DataFile"), "plant.xls");
}

// Clear gives the box back the look of one that was never highlighted.
TEST(StartForm, ClearRestoresTheBoxesLook) {
    GuiProject p;
    p.StartOnSettings();
    StartForm& form = *p.program.Form();
    // Waiting for exposure makes grab() show real painted pixels, so the before and after images
    // can be compared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* menu = form.findChild<QMenu*>("MenuPopup");
    QCheckBox* c = GroupBox(form, 2);
    const QImage plain = c->grab().toImage();
    // A cleared box must take its Window colour from its "frmGroups" parent again, not keep the
    // yellow.
    const QColor frame = form.findChild<QGroupBox*>("frmGroups")->palette().color(QPalette::Window);

    QTest::mouseClick(c, Qt::RightButton);
    p.dialogs.inputs = {std::string("10-20")};
    menu->findChild<QAction*>("editIndexes")->trigger();
    menu->hide();
    EXPECT_NE(c->grab().toImage(), plain) << "highlighted";

    QTest::mouseClick(c, Qt::RightButton);
    menu->findChild<QAction*>("clearIndexes")->trigger();
    menu->hide();
    EXPECT_FALSE(c->isChecked());
    EXPECT_FALSE(c->font().bold());
    // Palette, background fill and style sheet are each checked, because any one of them left over
    // would make the final grab differ from `plain`.
    EXPECT_EQ(c->palette().color(QPalette::Window), frame);
    EXPECT_FALSE(c->autoFillBackground());
    EXPECT_TRUE(c->styleSheet().isEmpty());
    EXPECT_TRUE(c->grab().toImage() == plain) << "traces of the highlight are left";
}

// Every command is reachable with Tab and pressed with Space; a group's menu
// opens from the keyboard.
TEST(StartForm, CommandsAreReachableFromTheKeyboard) {
    GuiProject p;
    p.StartOnSettings();
    StartForm& form = *p.program.Form();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    // Info and Browse take the focus once they are enabled.
    form.RunConfigFileCommand("Check");
    QTest::mouseClick(form.findChild<QCheckBox*>("ckbLock"), Qt::LeftButton);
    // Clears the box that Check showed above, so the Space press below must produce the only box.
    p.dialogs.boxes.clear();

    QSet<QWidget*> reached;
    Edit(form, "DataFileBox")->setFocus();
    // 80 Tab presses are enough to pass the 40 group boxes and every other control; each widget
    // that holds the focus along the way is recorded.
    for (int i = 0; i < 80; ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        reached.insert(focus);
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    QWidget* check = nullptr;
    for (const char* key :
         {"Compile", "About", "Help", "Exit", "Edit", "Check", "Info", "Browse"}) {
        // Compile, About, Help and Exit sit on the general bar and the rest on the configuration
        // bar; widgetForAction gives the tool button that actually takes the focus.
        QToolBar* bar =
            form.findChild<QToolBar*>(QString(key) == "Compile" || QString(key) == "About" ||
                                              QString(key) == "Help" || QString(key) == "Exit"
                                          ? "tbrGeneral"
                                          : "tbrConfigFile");
        QWidget* button = bar->widgetForAction(form.Button(key));
        EXPECT_TRUE(reached.contains(button)) << key;
        if (QString(key) == "Check")
            check = button;
    }
    EXPECT_TRUE(reached.contains(GroupBox(form, 39)));
    EXPECT_TRUE(reached.contains(form.findChild<QCheckBox*>("ckbLock")));

    check->setFocus();
    // Space presses the focused Check button, which runs Check again and shows one box.
    QTest::keyClick(check, Qt::Key_Space);
    ASSERT_EQ(p.dialogs.boxes.size(), 1u);
    EXPECT_EQ(p.dialogs.boxes[0].title, "TARVEL Configurator for Test Plant");

    auto* menu = form.findChild<QMenu*>("MenuPopup");
    QCheckBox* c = GroupBox(form, 2);
    c->setFocus();
    // The Menu key and Shift+F10 both open the same popup as a right click, for the box that has
    // the focus.
    QTest::keyClick(c, Qt::Key_Menu);
    EXPECT_TRUE(menu->isVisible());
    p.dialogs.inputs = {std::string("3-4")};
    menu->findChild<QAction*>("editIndexes")->trigger();
    menu->hide();
    EXPECT_EQ(c->toolTip(), "3-4");
    QCheckBox* d = GroupBox(form, 3);
    d->setFocus();
    QTest::keyClick(d, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(menu->isVisible());
    menu->findChild<QAction*>("clearIndexes")->trigger();
    menu->hide();
    EXPECT_FALSE(d->isChecked());
}

TEST(StartForm, NoSaveAnswerLeavesTheFile) {
    GuiProject p;
    p.StartOnSettings();
    StartForm& form = *p.program.Form();
    const std::string before = ReadFile(p.settings);
    // Clicking the sixth box toggles it, which counts as a change, so closing asks; the No answer
    // closes without writing.
    QTest::mouseClick(GroupBox(form, 5), Qt::LeftButton);
    p.dialogs.answers = {Answer::No};
    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(p.dialogs.boxes.size(), 1u);
    EXPECT_EQ(ReadFile(p.settings), before);
}

TEST(StartForm, UnchangedGroupsCloseWithoutAQuestion) {
    GuiProject p;
    p.StartOnSettings();
    // With no group changed, closing asks nothing.
    p.program.Form()->close();
    EXPECT_FALSE(p.program.Form()->isVisible());
    EXPECT_TRUE(p.dialogs.boxes.empty());
}

TEST(StartForm, WithoutPg5VersionNothingIsAskedOrSaved) {
    GuiProject p;
    p.StartOnSettings();
    StartForm& form = *p.program.Form();
    // With pg5_version at 0, closing neither asks nor writes, even though a group was toggled.
    p.program.values.pg5_version = 0;
    const std::string before = ReadFile(p.settings);
    QTest::mouseClick(GroupBox(form, 7), Qt::LeftButton);
    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(p.dialogs.boxes.empty());
    EXPECT_EQ(ReadFile(p.settings), before);
}

TEST(StartForm, AWorkbookOnTheCommandLineHasNoSettingsToSave) {
    GuiProject p;
    // With the workbook given on the command line there is no settings file, so the caption has no
    // bracket and toggling a group leads to no question on close.
    p.Start({p.workbook, "PG5=21265"});
    StartForm& form = *p.program.Form();
    EXPECT_EQ(form.windowTitle(), "TARVEL Configurator ");
    EXPECT_EQ(Edit(form, "DataFileBox")->text().toStdString(), p.workbook);
    QTest::mouseClick(GroupBox(form, 7), Qt::LeftButton);
    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(p.dialogs.boxes.empty()) << p.dialogs.boxes.front().text;
}

TEST(StartForm, BrowseTakesTheChosenWorkbookAndSavesIt) {
    GuiProject p;
    std::string other = p.WriteWorkbook("other.xls", testing::PlantWorkbook(2));
    p.StartOnSettings();
    StartForm& form = *p.program.Form();
    QTest::mouseClick(form.findChild<QCheckBox*>("ckbLock"), Qt::LeftButton);
    ASSERT_TRUE(form.Button("Browse")->isEnabled());

    std::vector<FileRequest> requests;
    // A scripted chooser that records the request and returns nothing, as a cancelled dialog does.
    form.choose_file = [&](const FileRequest& r) -> std::optional<std::string> {
        requests.push_back(r);
        return std::nullopt;
    };
    form.RunConfigFileCommand("Browse");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Select data file");
    // The dialog opens in the folder of the current path, with its name preselected, as
    // SearchPathFileName splits them.
    EXPECT_EQ(requests[0].directory.toStdString(), p.dir.path());
    EXPECT_EQ(requests[0].file_name, "plant.xls");
    // The expected extension's family comes first, then every workbook kind the program reads,
    // then all files, joined with ";;".
    EXPECT_EQ(requests[0].filter,
              "Excel workbooks (*.xls *.xlsx *.xlsm);;"
              "All configuration workbooks (*.xls *.xlsx *.xlsm *.sxc *.ods);;"
              "All files (*)");
    EXPECT_EQ(Edit(form, "DataFileBox")->text().toStdString(), p.workbook);
    // A cancelled choice changes nothing, so the box stays unlocked and Browse stays enabled.
    EXPECT_TRUE(form.Button("Browse")->isEnabled()) << "a cancelled choice keeps the lock";

    // A chosen workbook updates the box, workbook_path and the settings' DataFile (file name
    // only), then locks again, which disables Browse.
    form.choose_file = [&](const FileRequest& r) -> std::optional<std::string> { return other; };
    form.RunConfigFileCommand("Browse");
    EXPECT_EQ(Edit(form, "DataFileBox")->text().toStdString(), other);
    EXPECT_EQ(p.program.values.workbook_path, other);
    EXPECT_EQ(ReadIniString(p.settings, "KVCONFIG", "DataFile"), "other.xls");
    EXPECT_TRUE(form.findChild<QCheckBox*>("ckbLock")->isChecked());
    EXPECT_FALSE(form.Button("Browse")->isEnabled());
    // The caption is unchanged, since choosing a workbook does not compile it.
    EXPECT_EQ(form.windowTitle().toStdString(), "TARVEL Configurator  [" + p.settings + "]");
}

TEST(StartForm, BrowseFilters) {
    // Each "description|pattern" pair becomes "description (patterns)", with ";" in the patterns
    // turned into spaces and pairs joined by ";;". A bare pattern is used as its own description.
    EXPECT_EQ(FilterToQt("Data File (*.sxc;*.xls)|*.sxc;*.xls"), "Data File (*.sxc *.xls)");
    EXPECT_EQ(FilterToQt("*.xls"), "*.xls (*.xls)");
    // The usual filter follows the family of the expected extension.
    EXPECT_EQ(FilterToQt(FamilyFilter(".xlsx")), "Excel workbooks (*.xls *.xlsx *.xlsm)");
    // The family is matched without regard to letter case; an unknown extension gives a bare
    // pattern for itself.
    EXPECT_EQ(FilterToQt(FamilyFilter(".XLS")), "Excel workbooks (*.xls *.xlsx *.xlsm)");
    EXPECT_EQ(FilterToQt(FamilyFilter(".ods")), "OpenOffice workbooks (*.sxc *.ods)");
    EXPECT_EQ(FilterToQt(FamilyFilter(".abc")), "*.abc (*.abc)");
    EXPECT_EQ(FilterToQt("Excel|*.xls|Calc|*.sxc"), "Excel (*.xls);;Calc (*.sxc)");
    std::string file;
    // The last four characters ".xls" hold a dot, so the path splits at its last "/": folder
    // "/p/q", file "w.xls".
    EXPECT_EQ(SearchPathFileName("/p/q/w.xls", file), "/p/q");
    EXPECT_EQ(file, "w.xls");
    // "/p/q" has no dot in its last four characters, so the whole path comes back and the file
    // name is empty.
    EXPECT_EQ(SearchPathFileName("/p/q", file), "/p/q");
    EXPECT_EQ(file, "");
    // With a file name but no separator, the folder part is empty.
    EXPECT_EQ(SearchPathFileName("w.xls", file), "");
    EXPECT_EQ(file, "w.xls");
}

TEST(StartForm, InfoAndHelpGoThroughTheShell) {
    GuiProject p;
    p.StartOnSettings();
    StartForm& form = *p.program.Form();
    form.RunConfigFileCommand("Check");
    p.dialogs.boxes.clear();
    // The application has no info file.
    form.RunConfigFileCommand("Info");
    ASSERT_EQ(p.dialogs.boxes.size(), 1u);
    EXPECT_EQ(p.dialogs.boxes[0].text,
              "No help available, please read the manual of the Test Plant application.");
    EXPECT_EQ(p.dialogs.boxes[0].icon, Icon::None);

    // Help hands the help file to the shell with the "Open" verb and shows no box itself.
    form.RunGeneralCommand("Help");
    ASSERT_EQ(p.shell.requests.size(), 1u);
    EXPECT_EQ(p.shell.requests[0].file, p.program.values.help_file);
    EXPECT_EQ(p.shell.requests[0].verb, "Open");
}

TEST(StartForm, StatusTextsCycleWithDateAndTime) {
    GuiProject p;
    p.StartOnSettings();
    StartForm& form = *p.program.Form();
    auto* date = form.findChild<QLabel*>("StatusPanel2");
    auto* time = form.findChild<QLabel*>("StatusPanel3");
    auto* text = form.findChild<QLabel*>("StatusPanel4");
    // After start-up the text panel shows the first status text.
    EXPECT_EQ(text->text().toStdString(), p.program.values.status_texts[0]);
    for (int tick = 0; tick < 8; ++tick) {
        form.TimerTick();
        // Six texts cycle, and the first tick shows text 0 again: tick 6 gives 0 and tick 7 gives
        // 1. The date panel shows only for texts 3 and 4, and the time panel shows otherwise.
        const int shown = tick % 6;
        EXPECT_EQ(text->text().toStdString(), p.program.values.status_texts[shown]) << tick;
        const bool date_shown = shown == 3 || shown == 4;
        EXPECT_EQ(date->isVisible(), date_shown) << tick;
        EXPECT_EQ(time->isVisible(), !date_shown) << tick;
    }
    // The status timer ticks every 3000 ms.
    EXPECT_EQ(form.findChild<QTimer*>("Timer1")->interval(), 3000);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

TEST(StartForm, OnlyTheUsersOpenOfficeChoiceIsStored) {
    testing::GuiProject p;
    ProgramValues& values = p.program.values;
    values.openoffice_available = true;
    values.use_openoffice = 1;
    values.status_texts[0] = "status";
    // Built directly rather than through the fixture, so the values can be set before Load reads
    // them.
    StartForm form({values, p.program.state.app, p.program.state.catalogue,
                    p.program.state.workbook, p.program.state.groups, p.dialogs, p.shell,
                    p.program.registry});
    form.Load();
    auto* oo = form.findChild<QCheckBox*>("ckbOO");
    EXPECT_TRUE(oo->isEnabled());
    EXPECT_TRUE(oo->isChecked());
    // Load alone stores no OpenOffice choice; only the user's click writes "0" to the registry.
    EXPECT_EQ(p.program.registry.RegGetString(kHkeyLocalMachine, kProgramKey, "OpenOffice"), "");
    oo->click();
    EXPECT_EQ(values.use_openoffice, 0);
    EXPECT_EQ(p.program.registry.RegGetString(kHkeyLocalMachine, kProgramKey, "OpenOffice"), "0");

    // Without an office suite the box is off and so is the choice.
    values.openoffice_available = false;
    values.use_openoffice = 1;
    StartForm bare({values, p.program.state.app, p.program.state.catalogue,
                    p.program.state.workbook, p.program.state.groups, p.dialogs, p.shell,
                    p.program.registry});
    bare.Load();
    EXPECT_FALSE(bare.findChild<QCheckBox*>("ckbOO")->isEnabled());
    // Without an office suite, Load forces the choice off even though it was set to 1.
    EXPECT_EQ(values.use_openoffice, 0);
    // No PG5 version: the caption has no settings file.
    EXPECT_EQ(bare.windowTitle(), "TARVEL Configurator ");
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// Status texts too long for their place end in an ellipsis; the logo is drawn
// for the screen's scaling; in a wide window a highlight covers only its box.
TEST(StartForm, LongTextsSharpLogoAndTightHighlights) {
    GuiProject p;
    p.StartOnSettings();
    StartForm& form = *p.program.Form();
    // A wide window, so the check that the highlight stays tight is not satisfied just by a
    // cramped layout.
    form.resize(1400, 700);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    p.program.values.status_texts[0] = std::string(300, 'x') + " end";
    // Resetting the cycle makes the next tick show text 0, the long one.
    p.program.values.status_cycle = 0;
    form.TimerTick();
    QApplication::processEvents();

    auto* panel = form.findChild<ElidedLabel*>("StatusPanel4");
    ASSERT_NE(panel, nullptr);
    // text() keeps the full string while ShownText() is cut to fit and ends in an ellipsis. The
    // tooltip checked below is compared after a paint.
    EXPECT_EQ(panel->text().toStdString(), p.program.values.status_texts[0]);
    EXPECT_LT(form.width(), 1500) << "a long text widened the window";
    EXPECT_TRUE(panel->ShownText().endsWith(QChar(0x2026))) << panel->ShownText().toStdString();
    panel->grab();  // a paint
    EXPECT_EQ(panel->toolTip(), panel->text());

    // Drawn at twice the pixels on a doubled screen, and the same drawing
    // the window's logo makes there.
    const QPixmap doubled = TarvelLogo(40, 2.0);
    // At a scale of 2.0 the pixmap has twice the pixels in each direction but keeps the logical
    // size 160×40.
    EXPECT_EQ(doubled.size(), QSize(320, 80));
    EXPECT_EQ(doubled.deviceIndependentSize(), QSizeF(160, 40));
    QWidget* logo = form.findChild<QWidget*>("imgTarvel");
    QImage shown(320, 80, QImage::Format_ARGB32_Premultiplied);
    shown.setDevicePixelRatio(2.0);
    shown.fill(Qt::transparent);
    // The logo widget is rendered into an image at the same scale and must match that pixmap pixel
    // for pixel.
    logo->render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied),
              doubled.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));

    QCheckBox* b = GroupBox(form, 1);
    ASSERT_TRUE(b->font().bold());
    // The bold box keeps its size hint instead of stretching, so its yellow fill covers only the
    // box: three box widths stay under a fifth of the frame's width.
    EXPECT_LE(b->width(), b->sizeHint().width());
    EXPECT_LT(b->width() * 3, form.findChild<QGroupBox*>("frmGroups")->width() / 10 * 2);
}

}  // namespace
}  // namespace kv
