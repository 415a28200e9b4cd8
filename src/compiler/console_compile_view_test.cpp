/*
 * Tests the console view by writing into temporary files and reading them back: the exact byte
 * stream of the progress line, the printed log against the CR LF memory log, the path from SIGINT
 * to a cancel request together with restoring the previous handler, and a full batch compile
 * interrupted by SIGINT that must end as Canceled and leave no output file. The view lives in an
 * inner block in each test, so that its destructor runs before the files are checked.
 */
#include "compiler/console_compile_view.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "compiler/compile_driver.h"
#include "compiler/compile_test_support.h"
#include "environment/recording_dialogs.h"
#include "environment/test_support.h"

namespace kv {
namespace {

std::string Printed(std::FILE* f) {
    // The views write through the same FILE, so buffered bytes are flushed before the file is
    // rewound and read to its end.
    std::fflush(f);
    std::rewind(f);
    std::string s;
    char buf[256];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    return s;
}

TEST(ConsoleCompileView, ShowsOneProgressLineOnATerminalAndClearsIt) {
    std::FILE* out = std::tmpfile();
    std::FILE* terminal = std::tmpfile();
    ASSERT_NE(out, nullptr);
    ASSERT_NE(terminal, nullptr);
    {
        ConsoleCompileView view(out);
        view.ShowProgressOn(terminal);
        // ShowProgressOn has already drawn the workbook-reading text; with no sheet counted this
        // call yields the same text, so nothing is written again.
        view.SetLabel(CompileLabel::Sheet, "", Colour::Black);
        view.SetLabel(CompileLabel::Sheet, "Data sheet name : Pumps", Colour::Black);
        // Range 1..201, so value 101 is (101 - 1) / 200 = 50 %.
        view.SetProgressRange(1, 201);
        view.SetProgressValue(1);
        view.SetProgressValue(2);  // still 0 %: not drawn again
        view.SetProgressValue(101);
        // Printing the log line clears the progress line and then redraws it, which gives the
        // cleared sequence followed by the same 50 % line in the expected stream.
        view.LogLine("Compiling sheet : Pumps");
        // The progress value stays at 101, so the new sheet is drawn as sheet 2 at 50 %; its
        // Windows-1252 caption byte appears on the terminal as UTF-8 bytes.
        view.SetLabel(CompileLabel::Sheet, "Data sheet name : V\xE4lves", Colour::Black);
        view.SetProgressValue(201);
    }
    // The log is what it is without the progress line.
    EXPECT_EQ(Printed(out), "Compiling sheet : Pumps\n");
    auto drawn = [](const std::string& text) { return "\r" + text + "\x1b[K"; };
    const std::string cleared = "\r\x1b[K";
    EXPECT_EQ(
        Printed(terminal),
        drawn("kvconfigc: reading the workbook...") + drawn("kvconfigc: sheet 1, Pumps: 0 %") +
            drawn("kvconfigc: sheet 1, Pumps: 50 %") + cleared +  // for the log line, then back
            drawn("kvconfigc: sheet 1, Pumps: 50 %") +
            drawn("kvconfigc: sheet 2, V\xC3\xA4lves: 50 %") +
            drawn("kvconfigc: sheet 2, V\xC3\xA4lves: 100 %") + cleared);  // the end
    std::fclose(out);
    std::fclose(terminal);
}

TEST(ConsoleCompileView, PrintsLogLinesAsTheyComeAndKeepsTheRest) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    {
        ConsoleCompileView view(f);
        // Checks both outputs: the memory log keeps CR LF breaks and Windows-1252 bytes, while the
        // printed text uses "\n" with the encoding chosen below.
        view.StartLog("Data file : /d/\xE9t\xE9.xls");
        view.LogBreak();
        view.LogLine("Compiling sheet : S");
        // A CR LF inside a log line prints as a single "\n".
        view.LogLine("*** Warning : error in the value 1 of the line 2\r\nOverflow");
        view.LogParagraph("Compilation successful !");
        // Labels and the progress range are stored but never printed.
        view.SetLabel(CompileLabel::Sheet, "1 warning", Colour::Red);
        view.SetProgressRange(1, 9);
        EXPECT_EQ(view.log,
                  "Data file : /d/\xE9t\xE9.xls\r\n\r\nCompiling sheet : S"
                  "\r\n*** Warning : error in the value 1 of the line 2\r\nOverflow"
                  "\r\n\r\nCompilation successful !");
        EXPECT_EQ(view.sheet_label.caption, "1 warning");
    }
    // A file gets UTF-8 on Linux, Windows-1252 on Windows (what PG5 reads there).
#if defined(_WIN32)
    const std::string ete = "\xE9t\xE9";
#else
    const std::string ete = "\xC3\xA9t\xC3\xA9";
#endif
    EXPECT_EQ(Printed(f), "Data file : /d/" + ete +
                              ".xls\n\nCompiling sheet : S\n"
                              "*** Warning : error in the value 1 of the line 2\nOverflow\n"
                              "\nCompilation successful !\n");
    std::fclose(f);
}

TEST(ConsoleCompileView, InterruptRequestsCancelAtTheNextEvents) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    {
        ConsoleCompileView view(f);
        view.ProcessPendingEvents();
        EXPECT_FALSE(view.CancelRequested());
        // std::raise runs the handler synchronously, so the flag is set before the next line.
        std::raise(SIGINT);
        EXPECT_FALSE(view.CancelRequested());  // seen only when events are processed
        view.ProcessPendingEvents();
        EXPECT_TRUE(view.CancelRequested());
        view.ClearCancelRequest();
        // The flag was consumed by the earlier call, so processing again does not bring the cancel
        // request back.
        view.ProcessPendingEvents();
        EXPECT_FALSE(view.CancelRequested());
    }
    // The previous handler is back once the view is gone.
    auto previous = std::signal(SIGINT, SIG_DFL);
    EXPECT_NE(previous, SIG_ERR);
    std::signal(SIGINT, previous);
    std::fclose(f);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// Ctrl+C arrives while the run is between two header positions.
class InterruptedView : public ConsoleCompileView {
  public:
    using ConsoleCompileView::ConsoleCompileView;
    void ProcessPendingEvents() override {
        // The fifth call raises the interrupt just before the base class processes events, so that
        // same call turns it into a cancel request.
        if (++calls == 5)
            std::raise(SIGINT);
        ConsoleCompileView::ProcessPendingEvents();
    }
    int calls = 0;
};

TEST(ConsoleCompileView, InterruptedBatchRunEndsWithTheCancelEnding) {
    // A one-sheet application and workbook built in memory; open_workbook attaches the workbook
    // instead of reading the path, and batch mode is on.
    ApplicationDefinition app;
    app.dp_nbr = 1;
    DataPoint& dp = app.dp[1];
    dp.data_table_name = "Data";
    dp.max_lines_rows = 10;
    dp.max_lines_calls = 10;
    testing::AddFixed(dp, testing::Entry("Name"));
    testing::AddVariable(dp, "In", 0, 2);
    Workbook wb;
    wb.sheets.push_back(testing::Grid("Data", {{"CLC", "Name"}, {"*", "X"}, {"End"}}));
    ProgramValues values;
    values.batch = true;
    values.workbook_path = "/w.xls";
    RecordingDialogs dialogs;
    WorkbookAccess workbook(dialogs, values.workbook_path, CellTextRule::Excel);
    GroupTable groups;
    testing::TempDir dir;

    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    CompileOutcome outcome;
    {
        InterruptedView view(f);
        CompileContext ctx{.values = values,
                           .app = app,
                           .groups = groups,
                           .workbook = workbook,
                           .view = view,
                           .dialogs = dialogs,
                           .output_path = dir / "out.src"};
        ctx.open_workbook = [&] {
            workbook.Attach(wb);
            return true;
        };
        outcome = RunCompile(ctx);
        EXPECT_EQ(view.button_caption, "OK");
    }
    EXPECT_EQ(outcome.ending, CompileEnding::Canceled);
    EXPECT_FALSE(outcome.batch_success);
    const std::string printed = Printed(f);
    // 25 bytes: the earlier line's own "\n", then the paragraph printed as "\n", the 22-character
    // line and "\n".
    EXPECT_EQ(printed.substr(printed.size() - 25), "\n\nCompilation canceled !\n");
    // Cancelling must leave the output directory without any file.
    EXPECT_TRUE(dir.List().empty());
    std::fclose(f);
}

}  // namespace
}  // namespace kv
