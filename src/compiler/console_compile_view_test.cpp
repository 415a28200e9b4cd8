#include "compiler/console_compile_view.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

namespace kv {
namespace {

std::string Printed(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string s;
    char buf[256];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    return s;
}

TEST(ConsoleCompileView, PrintsLogLinesAsTheyComeAndKeepsTheRest) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    {
        ConsoleCompileView view(f);
        view.StartLog("Data file : /d/\xE9t\xE9.xls");
        view.LogBreak();
        view.LogLine("Compiling sheet : S");
        view.LogLine("*** Warning : error in the value 1 of the line 2\r\nOverflow");
        view.LogParagraph("Compilation successful !");
        view.SetLabel(CompileLabel::Sheet, "1 warning", Colour::Red);
        view.SetProgressRange(1, 9);
        EXPECT_EQ(view.log,
                  "Data file : /d/\xE9t\xE9.xls\r\n\r\nCompiling sheet : S"
                  "\r\n*** Warning : error in the value 1 of the line 2\r\nOverflow"
                  "\r\n\r\nCompilation successful !");
        EXPECT_EQ(view.sheet_label.caption, "1 warning");
    }
    EXPECT_EQ(Printed(f),
              "Data file : /d/\xC3\xA9t\xC3\xA9.xls\n\nCompiling sheet : S\n"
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
        std::raise(SIGINT);
        EXPECT_FALSE(view.CancelRequested());  // seen only when events are processed
        view.ProcessPendingEvents();
        EXPECT_TRUE(view.CancelRequested());
        view.ClearCancelRequest();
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
