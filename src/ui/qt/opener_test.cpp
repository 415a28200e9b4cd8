// Openers run without the window waiting for them; when one fails, the user
// hears of it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <filesystem>

#include "environment/paths.h"
#include "environment/text.h"
#include "ui/qt/gui_fixture.h"
#include "ui/qt/gui_test_support.h"
#include "ui/qt/qt_shell.h"
#include "ui/qt/start_form.h"

namespace kv {
namespace {

using testing::GuiProject;
using testing::Pump;

// A program in `dir` that leaves a mark and exits with `code`.
std::string FakeProgram(testing::TempDir& dir, const std::string& name, int code) {
    // The script touches "<name>.ran" in the same folder before it exits with the given code, so a
    // test can check afterwards that the program really ran, whatever code it reported.
    const std::string path = dir.Write(name, "#!/bin/sh\ntouch \"" + (dir / (name + ".ran")) +
                                                 "\"\nexit " + std::to_string(code) + "\n");
    // owner_all replaces every permission bit, leaving read, write and execute for the owner only;
    // without the execute bit the launcher could not start the script.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

TEST(Opener, TheShellHearsHowTheOpenerEnded) {
    struct Case {
        const char* what;
        int code;
        bool missing_program;
        bool reported;
    };
    // Only the exit-0 case counts as success. Any other code, and a path to a program that does
    // not exist, must reach the failure handler once, with the requested file.
    for (const Case& c : {Case{"exit 0", 0, false, false}, Case{"exit 4", 4, false, true},
                          Case{"exit 2", 2, false, true}, Case{"no opener", 0, true, true}}) {
        SCOPED_TRACE(c.what);
        testing::TempDir dir;
        const std::string opener =
            c.missing_program ? dir / "no-such-opener" : FakeProgram(dir, "opener", c.code);
        const std::string document = dir.Write("manual.html", "x");
        std::vector<std::string> failed;
        {
            // The inner scope ends the launcher before the checks below, so by then the handler
            // has had its last chance to record into `failed`.
            QtShellLauncher shell(opener);
            shell.SetFailureHandler(
                [&failed](const ShellRequest& request) { failed.push_back(request.file); });
            ShellRequest request;
            request.verb = "open";
            request.file = PathToText(document);
            // Execute is expected to return 42 at once rather than the opener's exit status; the
            // outcome only arrives later, through the failure handler.
            EXPECT_EQ(shell.Execute(request), 42) << "the window does not wait";
            // Pump turns the event loop until no launched opener is still running, which is when
            // the handler is called. The ASSERT stops this case if that never happens.
            ASSERT_TRUE(Pump([&shell] { return shell.Running() == 0; }));
        }
        if (c.reported) {
            EXPECT_EQ(failed, std::vector<std::string>{PathToText(document)});
        } else {
            // Success is checked through the mark file, because an empty `failed` would also
            // follow if the opener had never started.
            EXPECT_TRUE(FileExists(dir / "opener.ran"));
            EXPECT_TRUE(failed.empty());
        }
    }
}

// The editor started by Edit: its failure gives the edit message of the
// office in use, after the window has gone on.
TEST(Opener, AFailingEditorIsReported) {
    // Both settings run against the same fake programs: xdg-open exits 4 and soffice exits 1, so
    // the editor fails under either setting.
    for (const int use_openoffice : {0, 1}) {
        SCOPED_TRACE(use_openoffice);
        GuiProject p;
        testing::TempDir bin;
        FakeProgram(bin, "xdg-open", 4);
        FakeProgram(bin, "soffice", 1);
        // The fake folder comes first on PATH, so the editor lookup finds the scripts before
        // anything in /usr/bin or /bin.
        testing::ScopedEnv search_path("PATH", bin.path() + ":/usr/bin:/bin");
        p.StartOnSettings();
        StartForm& form = *p.program.Form();
        p.program.values.use_openoffice = use_openoffice;
        form.RunConfigFileCommand("Edit");
        // No box exists right after the command; the failure is reported only once the editor has
        // ended and the event loop has been pumped.
        EXPECT_TRUE(p.dialogs.boxes.empty()) << "the editor has started";
        ASSERT_TRUE(Pump([&] { return !p.dialogs.boxes.empty(); }));
        const std::string path = PathToText(p.workbook);
        // With use_openoffice set, the text adds the description from ShellErrorFor(31) after a
        // blank line; otherwise it ends with the path.
        EXPECT_EQ(p.dialogs.boxes[0].text,
                  use_openoffice ? "OpenOffice Cannot open the file : \r" + path + "\r\r" +
                                       ShellErrorFor(31).description
                                 : "Excel is not installed or cannot open the file : \r" + path);
        EXPECT_EQ(p.dialogs.boxes[0].icon, Icon::Exclamation);
        // The mark file shows which program each setting started.
        EXPECT_TRUE(FileExists(bin / (use_openoffice ? "soffice.ran" : "xdg-open.ran")));
    }
}

// Info and Help say when their document could not be opened; Help names the
// manual, also when it is missing.
TEST(Opener, InfoAndHelpReportAFailedOpen) {
    GuiProject p;
    const std::string info = p.dir.Write("plant-info.html", "x");
    p.StartOnSettings();
    StartForm& form = *p.program.Form();
    form.RunConfigFileCommand("Check");
    p.program.state.catalogue.entries[1].info_file_path = info;
    form.SetActiveInfoFile(1);
    ASSERT_EQ(form.ActiveInfoFile(), info);
    // Boxes left by the earlier commands are cleared, so the counts below start from zero.
    p.dialogs.boxes.clear();

    form.RunConfigFileCommand("Info");
    // The recording shell only stores the request, so a failure is simulated by handing that
    // request to OpenerFailed.
    ASSERT_EQ(p.shell.requests.size(), 1u);
    EXPECT_TRUE(p.dialogs.boxes.empty());
    p.program.OpenerFailed(p.shell.requests[0]);
    ASSERT_EQ(p.dialogs.boxes.size(), 1u);
    EXPECT_EQ(p.dialogs.boxes[0].text, "Windows cannot open the file : \r" + PathToText(info));
    EXPECT_EQ(p.dialogs.boxes[0].icon, Icon::Exclamation);

    form.RunGeneralCommand("Help");
    ASSERT_EQ(p.shell.requests.size(), 2u);
    p.program.OpenerFailed(p.shell.requests[1]);
    ASSERT_EQ(p.dialogs.boxes.size(), 2u);
    const std::string manual = PathToText(p.program.values.help_file);
    EXPECT_EQ(p.dialogs.boxes[1].text, "Cannot open the manual : \r" + manual);

    // A result of 2 makes the recording shell refuse at once, so the box appears during the Help
    // command itself, with no OpenerFailed call.
    p.shell.result = 2;  // the manual is missing: refused at once
    form.RunGeneralCommand("Help");
    ASSERT_EQ(p.dialogs.boxes.size(), 3u);
    EXPECT_EQ(p.dialogs.boxes[2].text, "Cannot open the manual : \r" + manual);

    // Another document (an About address) stays silent.
    ShellRequest other;
    other.file = "https://www.example.com";
    // A file that is neither the active info file nor the manual brings no box, so the count stays
    // at three.
    p.program.OpenerFailed(other);
    EXPECT_EQ(p.dialogs.boxes.size(), 3u);
}

}  // namespace
}  // namespace kv
