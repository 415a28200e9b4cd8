// kvconfig's start-up with its windows: start information, batch compile,
// About and the application chooser.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "environment/ini_file.h"
#include "environment/paths.h"
#include "environment/registry.h"
#include "ui/qt/choose_app_window.h"
#include "ui/qt/compile_window.h"
#include "ui/qt/gui_fixture.h"
#include "ui/qt/gui_test_support.h"
#include "ui/qt/info_windows.h"
#include "ui/qt/qt_dialogs.h"
#include "ui/qt/start_form.h"

namespace kv {
namespace {

using testing::FindWindow;
using testing::GuiProject;
using testing::ReadFile;
using testing::WhenReady;

// With "-cmp" the start compiles without a main window. Success shows as exit code 0, no form, a
// non-empty plant.src and no message box.
TEST(Batch, ASuccessfulCompileClosesItsWindowAndExitsZero) {
    GuiProject p;
    StartupResult result = p.Start({p.settings, "PG5=21265", "-cmp"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(p.program.Form(), nullptr) << "no main window in a batch run";
    EXPECT_FALSE(ReadFile(p.dir / "plant.src").empty());
    EXPECT_TRUE(p.dialogs.boxes.empty());
}

TEST(Batch, ARefusedCompileExitsTen) {
    GuiProject p;
    // The settings name a workbook that does not exist, so the compile is refused before it runs.
    // The test expects exit code 10 and a not-found box with the full path.
    p.dir.Write("plant.kvcf", "[KVCONFIG]\r\nDataFile=missing.xls\r\n[GROUPS]\r\nA=1\r\n");
    StartupResult result = p.Start({p.settings, "PG5=21265", "-cmp"});
    EXPECT_EQ(result.exit_code, 10);
    ASSERT_FALSE(p.dialogs.boxes.empty());
    EXPECT_EQ(p.dialogs.boxes[0].text,
              "Configuration File not found :\r" + (p.dir / "missing.xls"));
}

TEST(StartInfo, ShowsTheStartTextAndEnds) {
    GuiProject p;
    // Line1 contains a "~" that the expected text no longer has, and the \r\n breaks are expected
    // as \n.
    p.dir.Write("KVConfig.ini",
                "[StartInfo]\r\nLine1=Welcome~ to kvconfig\r\nLine2=Start it from PG5\r\n");
    std::string text;
    // WhenReady must be armed before Start, because Start blocks inside the modal start window.
    // The callback runs once the window exists.
    WhenReady([] { return FindWindow<InfoWindow>("frmInfo") != nullptr; },
              [&] {
                  InfoWindow* info = FindWindow<InfoWindow>("frmInfo");
                  EXPECT_EQ(info->windowTitle(), "KV-Configurator  Start Info");
                  text = info->findChild<QPlainTextEdit*>("txbInfo")->toPlainText().toStdString();
                  // Cancel on the start window ends the whole start: exit code 0,
                  // CommandKind::None and no main form.
                  QTest::mouseClick(info->findChild<QPushButton*>("cmdCancel"), Qt::LeftButton);
              });
    StartupResult result = p.Start({});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.command_kind, CommandKind::None);
    EXPECT_EQ(text, "Line1=Welcome to kvconfig\nLine2=Start it from PG5");
    EXPECT_EQ(p.program.Form(), nullptr);
}

TEST(StartInfo, OkLeadsToTheAboutWindow) {
    GuiProject p;
    bool about_seen = false;
    WhenReady([] { return FindWindow<InfoWindow>("frmInfo") != nullptr; },
              [&] {
                  // This inner callback is armed from within the info callback. It waits for the
                  // About window, which appears only after OK is clicked on the info window.
                  WhenReady([] { return FindWindow<AboutWindow>("frmAbout") != nullptr; },
                            [&] {
                                about_seen = true;
                                AboutWindow* about = FindWindow<AboutWindow>("frmAbout");
                                QTest::mouseClick(about->findChild<QPushButton*>("cmdOK"),
                                                  Qt::LeftButton);
                            });
                  InfoWindow* info = FindWindow<InfoWindow>("frmInfo");
                  // No KVConfig.ini is written in this test, so the start text is empty.
                  EXPECT_TRUE(info->findChild<QPlainTextEdit*>("txbInfo")->toPlainText().isEmpty());
                  QTest::mouseClick(info->findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
              });
    p.Start({});
    EXPECT_TRUE(about_seen);
    EXPECT_EQ(FindWindow<InfoWindow>("frmInfo"), nullptr);
}

TEST(About, ShowsTheVersionsAndCopiesTheSearchReport) {
    ProgramValues values;
    values.pg5_version_text = "21265";
    values.status_texts[3] = "www.example.com/kvconfig";
    std::string report = "Search line 1\r\nSearch line 2\r\n";
    RecordingDialogs dialogs;
    testing::RecordingShell shell;
    AboutWindow about({values, report, dialogs, shell});
    about.show();
    EXPECT_EQ(about.windowTitle(), "About TARVEL KV-Configurator");
    EXPECT_EQ(about.findChild<QLabel*>("lblTitle")->text(), "KV-Configurator");
    EXPECT_EQ(about.findChild<QLabel*>("lblVersion")->text(), "Version 3.0.000");
    EXPECT_EQ(about.findChild<QLabel*>("lblPG5")->text(), "Used PG5 Version : 21265");
    // Ctrl+C is sent first to the OK button and then to the window itself. After report.clear()
    // the second copy is expected to be empty, so the window reads the report when it copies.
    QTest::keyClick(about.findChild<QPushButton*>("cmdOK"), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(dialogs.clipboard, report);
    report.clear();
    QTest::keyClick(&about, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(dialogs.clipboard, "");

    QTest::mouseClick(about.findChild<QLabel*>("lblWWW"), Qt::LeftButton);
    ASSERT_EQ(shell.requests.size(), 1u);
    EXPECT_EQ(shell.requests[0].file, "https://www.example.com/kvconfig");
    // With a result of 2 the second link's request is still recorded, but no box is shown.
    shell.result = 2;  // cannot be opened: nothing is shown
    QTest::mouseClick(about.findChild<QLabel*>("lblOpenOffice"), Qt::LeftButton);
    EXPECT_EQ(shell.requests.size(), 2u);
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST(About, RevisionHasThreeDigits) {
    // The revision is zero-padded to three digits; a longer revision such as 1234 is shown in
    // full.
    EXPECT_EQ(AboutVersionText(2, 2, 5), "Version 2.2.005");
    EXPECT_EQ(AboutVersionText(2, 2, 270), "Version 2.2.270");
    EXPECT_EQ(AboutVersionText(3, 0, 1234), "Version 3.0.1234");
}

struct ChooserTest : ::testing::Test {
    // dir is declared before registry_env and registry, so it exists when their initializers use
    // its path; reordering these members would break that. KVCONFIG_REGISTRY points the registry
    // at an ini file, so the DataSheet value can be read back.
    ChooserTest()
        : registry_env("KVCONFIG_REGISTRY", dir / "registry.ini"), registry(dir / "registry.ini") {
        // Entries are indexed from 1. Entry 1 requires version 9.0.0, above the 3.0.000 in use,
        // and has no help file; entry 2 has no minimum and a help file on disk.
        catalogue.count = 2;
        catalogue.entries[1] = {"Future Plant", "9.0.0", "", "future", dir / "future.ravo"};
        catalogue.entries[2] = {"Boiler", "", dir.Write("boiler.chm", "x"), "boiler",
                                dir / "boiler.ravo"};
        catalogue.report = "report\r\n";
    }
    ChooserContext Context() {
        return {catalogue, version, current_name, current_version, dialogs, registry, shell};
    }
    testing::TempDir dir;
    testing::ScopedEnv registry_env;
    Registry registry;
    ApplicationCatalogue catalogue;
    std::string version = "3.0.000";
    std::string current_name, current_version;
    RecordingDialogs dialogs;
    testing::RecordingShell shell;
};

TEST_F(ChooserTest, RefusesAnApplicationForANewerProgram) {
    ChooseAppWindow chooser(Context(), ".xls");
    chooser.show();
    auto* list = chooser.findChild<QListWidget*>("AppList");
    ASSERT_EQ(list->count(), 2);
    // The first row is selected automatically, so pressing OK straight away tries the refused
    // entry.
    EXPECT_EQ(list->currentRow(), 0);
    QTest::mouseClick(chooser.findChild<QPushButton*>("OKButton"), Qt::LeftButton);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text,
              "Application file \"Future Plant\"\rMinimum TARVEL Configurator version "
              "required is : 9.0.0\rPlease update the TARVEL Configurator.");
    // The refusal has no icon and leaves the chooser open with no result, so the user can pick
    // again.
    EXPECT_EQ(dialogs.boxes[0].icon, Icon::None);
    EXPECT_TRUE(chooser.isVisible()) << "the user may pick another entry";
    EXPECT_FALSE(chooser.Result().chosen);

    list->setCurrentRow(1);
    // The second type is ".sxc". OK closes the chooser, and the registry then holds ".sxc" under
    // DataSheet.
    chooser.findChildren<QRadioButton*>("optType").at(1)->setChecked(true);
    QTest::mouseClick(chooser.findChild<QPushButton*>("OKButton"), Qt::LeftButton);
    EXPECT_FALSE(chooser.isVisible());
    EXPECT_TRUE(chooser.Result().chosen);
    EXPECT_EQ(chooser.Result().base_name, "boiler");
    EXPECT_EQ(chooser.Result().extension, ".sxc");
    EXPECT_EQ(registry.RegGetString(kHkeyLocalMachine, kProgramKey, "DataSheet"), ".sxc");
}

// The version is shown when the refused application is the one loaded.
TEST_F(ChooserTest, TheRefusalNamesTheVersionItKnows) {
    // When the loaded application's name matches the refused entry, its version is added after the
    // quoted name.
    current_name = "Future Plant";
    current_version = "1.2";
    ChooseAppWindow chooser(Context(), ".xls");
    chooser.show();
    QTest::mouseClick(chooser.findChild<QPushButton*>("OKButton"), Qt::LeftButton);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text,
              "Application file \"Future Plant\" Version 1.2\rMinimum TARVEL Configurator "
              "version required is : 9.0.0\rPlease update the TARVEL Configurator.");
}

TEST_F(ChooserTest, HelpFollowsTheUsersSelectionOnly) {
    // The automatic first selection does not update Help.
    std::swap(catalogue.entries[1], catalogue.entries[2]);
    ChooseAppWindow chooser(Context(), ".sxc");
    chooser.show();
    auto* help = chooser.findChild<QPushButton*>("HelpButton");
    // Help stays disabled even though row 0, which has a help file, is selected at start; only a
    // selection made afterwards counts.
    EXPECT_FALSE(help->isEnabled());
    EXPECT_TRUE(chooser.findChildren<QRadioButton*>("optType").at(1)->isChecked());
    auto* list = chooser.findChild<QListWidget*>("AppList");
    list->setCurrentRow(1);
    // Row 1 has no help file, so Help stays disabled; going back to row 0 enables it.
    EXPECT_FALSE(help->isEnabled());
    list->setCurrentRow(0);
    EXPECT_TRUE(help->isEnabled());
    QTest::mouseClick(help, Qt::LeftButton);
    ASSERT_EQ(shell.requests.size(), 1u);
    // Ctrl+C on the list copies the catalogue report.
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(dialogs.clipboard, "report\r\n");
}

// Four types; the expected extension preselects its own (exactly), OK writes
// the chosen one to "DataSheet".
TEST_F(ChooserTest, OffersFourWorkbookTypes) {
    // The match is case sensitive: ".ODS" and the unknown ".xlsm" both fall back to the first
    // type, index 0.
    const std::pair<const char*, int> cases[] = {{".xls", 0}, {".sxc", 1}, {".xlsx", 2},
                                                 {".ods", 3}, {".ODS", 0}, {".xlsm", 0}};
    for (const auto& [expected, index] : cases) {
        ChooseAppWindow chooser(Context(), expected);
        chooser.show();
        auto types = chooser.findChildren<QRadioButton*>("optType");
        ASSERT_EQ(types.size(), 4);
        EXPECT_TRUE(types.at(index)->isChecked()) << expected;
    }
    const std::pair<int, const char*> chosen[] = {{2, ".xlsx"}, {3, ".ods"}};
    for (const auto& [index, extension] : chosen) {
        ChooseAppWindow chooser(Context(), ".xls");
        chooser.show();
        // Row 1 has no minimum version, so OK is accepted and the chosen type is written.
        chooser.findChild<QListWidget*>("AppList")->setCurrentRow(1);
        chooser.findChildren<QRadioButton*>("optType").at(index)->setChecked(true);
        QTest::mouseClick(chooser.findChild<QPushButton*>("OKButton"), Qt::LeftButton);
        EXPECT_EQ(chooser.Result().extension, extension);
        EXPECT_EQ(registry.RegGetString(kHkeyLocalMachine, kProgramKey, "DataSheet"), extension);
    }
}

TEST_F(ChooserTest, AnEmptyListChoosesNothing) {
    // With no entries, the uppercase ".XLS" still falls back to the first type. OK closes the
    // chooser with no choice and no box.
    catalogue.count = 0;
    ChooseAppWindow chooser(Context(), ".XLS");
    chooser.show();
    EXPECT_TRUE(chooser.findChildren<QRadioButton*>("optType").at(0)->isChecked());
    EXPECT_FALSE(chooser.findChild<QPushButton*>("HelpButton")->isEnabled());
    QTest::mouseClick(chooser.findChild<QPushButton*>("OKButton"), Qt::LeftButton);
    EXPECT_FALSE(chooser.isVisible());
    EXPECT_FALSE(chooser.Result().chosen);
    EXPECT_TRUE(dialogs.boxes.empty());
}

// The Qt message box: answers, icons and line breaks, scripted by clicks.
TEST(QtDialogs, MapsButtonsAndLineBreaks) {
    QtDialogs dialogs;
    struct Case {
        Buttons buttons;
        QMessageBox::StandardButton click;  // NoButton: Escape
        Answer answer;
    };
    // Escape on YesNoCancel gives Cancel, following the escape-button rule in MessageBox.
    const Case cases[] = {
        {Buttons::Ok, QMessageBox::Ok, Answer::Ok},
        {Buttons::YesNoCancel, QMessageBox::No, Answer::No},
        {Buttons::YesNoCancel, QMessageBox::NoButton, Answer::Cancel},
        {Buttons::OkCancel, QMessageBox::Cancel, Answer::Cancel},
        {Buttons::YesNo, QMessageBox::Yes, Answer::Yes},
    };
    for (const Case& c : cases) {
        QString text, title;
        // The callback reads text and title before it clicks, because the box is gone once
        // MessageBox returns.
        WhenReady([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
                  [&] {
                      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                      text = box->text();
                      title = box->windowTitle();
                      if (c.click == QMessageBox::NoButton) {
                          QTest::keyClick(box, Qt::Key_Escape);
                      } else {
                          box->button(c.click)->click();
                      }
                  });
        // The text mixes \r\n, a lone \r and the byte \xe9. The box is expected to show \n breaks
        // and é; the empty title falls back to "KVConfig".
        Answer a = dialogs.MessageBox("one\r\ntwo\rthree \xe9", Icon::Question, "", c.buttons);
        EXPECT_EQ(a, c.answer);
        EXPECT_EQ(text, QString::fromUtf8("one\ntwo\nthree \u00e9"));
        EXPECT_EQ(title, "KVConfig");
    }
}

TEST(QtDialogs, InputBoxAndClipboard) {
    QtDialogs dialogs;
    WhenReady([] { return QApplication::activeModalWidget() != nullptr; },
              [] {
                  QWidget* box = QApplication::activeModalWidget();
                  auto* edit = box->findChild<QLineEdit*>();
                  // The typed é is expected back as the single byte \xe9.
                  edit->setText(QString::fromUtf8("1-5 \u00e9"));
                  QTest::keyClick(edit, Qt::Key_Return);
              });
    EXPECT_EQ(dialogs.InputBox("Indexes Range :", "Set Indexes", "x"),
              std::optional<std::string>("1-5 \xe9"));
    WhenReady([] { return QApplication::activeModalWidget() != nullptr; },
              [] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape); });
    EXPECT_EQ(dialogs.InputBox("Indexes Range :", "Set Indexes", "x"), std::nullopt);

    dialogs.SetClipboard("report \xe9");
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("report \u00e9"));
    // Setting an empty text leaves the clipboard empty instead of keeping the earlier report.
    dialogs.SetClipboard("");
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

TEST(NewConfiguration, ASettingsFileThatCannotBeLoadedStartsANewWorkbook) {
    testing::GuiProject p;
    // boiler.kvcf is never written, so loading fails and the start opens the application chooser.
    const std::string settings = p.dir / "boiler.kvcf";
    bool chooser_seen = false;
    testing::WhenReady([] { return testing::FindWindow<ChooseAppWindow>("ChoiseApp") != nullptr; },
                       [&] {
                           chooser_seen = true;
                           auto* chooser = testing::FindWindow<ChooseAppWindow>("ChoiseApp");
                           auto* list = chooser->findChild<QListWidget*>("AppList");
                           // The chooser lists the project's "Test Plant", and OK accepts that
                           // first row.
                           EXPECT_EQ(list->item(0)->text(), "Test Plant");
                           QTest::mouseClick(chooser->findChild<QPushButton*>("OKButton"),
                                             Qt::LeftButton);
                       });
    p.Start({settings, "PG5=21265"});
    ASSERT_TRUE(chooser_seen);
    StartForm* form = p.program.Form();
    ASSERT_NE(form, nullptr);
    const std::string workbook = p.dir / "boiler.xls";
    // Accepting creates boiler.xls next to the settings and shows it in DataFileBox. The settings
    // get the relative name, and the title shows the plant and the settings path.
    EXPECT_TRUE(FileExists(workbook));
    EXPECT_EQ(form->findChild<QLineEdit*>("DataFileBox")->text().toStdString(), workbook);
    EXPECT_EQ(ReadIniString(settings, "KVCONFIG", "DataFile"), "boiler.xls");
    EXPECT_EQ(form->windowTitle().toStdString(),
              "TARVEL Configurator for Test Plant [" + settings + "]");
    // Closing the form ends the window that the start left open.
    form->close();
}

TEST(NewConfiguration, CancellingTheChooserCreatesNothing) {
    testing::GuiProject p;
    const std::string settings = p.dir / "boiler.kvcf";
    testing::WhenReady([] { return testing::FindWindow<ChooseAppWindow>("ChoiseApp") != nullptr; },
                       [&] {
                           auto* chooser = testing::FindWindow<ChooseAppWindow>("ChoiseApp");
                           // Cancel keeps the main form, but neither the workbook nor the settings
                           // file is created.
                           QTest::mouseClick(chooser->findChild<QPushButton*>("CancelButton"),
                                             Qt::LeftButton);
                       });
    p.Start({settings, "PG5=21265"});
    ASSERT_NE(p.program.Form(), nullptr);
    EXPECT_FALSE(FileExists(p.dir / "boiler.xls"));
    EXPECT_FALSE(FileExists(settings));
    p.program.Form()->close();
}

}  // namespace
}  // namespace kv

#include "ui/qt/qt_shell.h"

namespace kv {
namespace {

// Only refusals: a real open would start the desktop's opener.
TEST(QtShell, RefusesWhatCannotBeOpenedWithoutWaiting) {
    testing::TempDir dir;
    QtShellLauncher shell;
    auto request = [](std::string file, std::string verb = "Open", std::string directory = "") {
        ShellRequest r;
        r.verb = std::move(verb);
        r.file = std::move(file);
        r.directory = std::move(directory);
        return r;
    };
    // Each refusal is expected without any program starting: a missing file gives 2, a missing
    // folder 3, and the "print" verb 31, even for an existing file.
    EXPECT_EQ(shell.Execute(request(dir / "missing.html")), 2);
    EXPECT_EQ(shell.Execute(request(dir / "no/such/folder/file.html")), 3);
    // A relative file is looked up in the given directory. A directory that does not exist gives
    // 3.
    EXPECT_EQ(shell.Execute(request("missing.html", "open", dir.path())), 2);
    EXPECT_EQ(shell.Execute(request("x.html", "open", dir / "nofolder")), 3);
    EXPECT_EQ(shell.Execute(request(dir.Write("a.html", "x"), "print")), 31);
    // An empty file name is expected to be refused like a missing file.
    EXPECT_EQ(shell.Execute(request("")), 2);
    // StartEditor is expected to refuse a missing workbook with 2 as well.
    EXPECT_EQ(StartEditor("xdg-open", dir / "missing.xls", nullptr), 2);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

TEST(Batch, AWarningKeepsTheWindowForTheUserAndExitsTen) {
    testing::GuiProject p;
    Workbook wb = testing::PlantWorkbook(2);
    // The sheet has no end mark, which the compile reports as one warning rather than refusing.
    Sheet pumps("Pumps");  // no end mark: a warning
    pumps.SetText(1, 1, "CLC");
    pumps.SetText(1, 2, "Name");
    pumps.SetText(2, 1, "A");
    pumps.SetText(2, 2, "P1");
    // The new sheet replaces the last of the plant workbook's two sheets.
    wb.sheets.back() = std::move(pumps);
    p.WriteWorkbook("plant.xls", wb);
    bool waited = false;
    testing::WhenReady(
        [&] {
            CompileWindow* w = p.program.ActiveCompileWindow();
            // The callback waits until the compile window is shown and finished, when its button
            // reads Close.
            return w && w->isVisible() && !w->Running();
        },
        [&] {
            waited = true;
            CompileWindow* w = p.program.ActiveCompileWindow();
            auto* button = w->findChild<QPushButton*>("OKButton");
            EXPECT_TRUE(button->isEnabled());
            EXPECT_EQ(button->text(), "Close");
            EXPECT_EQ(w->findChild<QLabel*>("lblSheet")->text(), "1 warning");
            QTest::mouseClick(button, Qt::LeftButton);
        });
    StartupResult result = p.Start({p.settings, "PG5=21265", "-cmp"});
    EXPECT_TRUE(waited);
    // After a warning the batch waits for the user to close the window, then exits 10 with no main
    // form.
    EXPECT_EQ(result.exit_code, 10);
    EXPECT_EQ(p.program.Form(), nullptr);
}

}  // namespace
}  // namespace kv
