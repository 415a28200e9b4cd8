#pragma once

#include <cstdio>
#include <string>

#include "compiler/compile_view.h"

namespace kv {

// The compile view of the headless program: each log line goes to `out` (UTF-8)
// as it is written, a paragraph as an empty line and then the line; labels,
// progress and the button are kept but not printed. While the view exists,
// Ctrl+C (SIGINT) requests a cancel, seen when the run processes its pending
// events; a second Ctrl+C before that ends the program the usual way.
class ConsoleCompileView : public MemoryCompileView {
  public:
    explicit ConsoleCompileView(std::FILE* out = stdout);
    ~ConsoleCompileView() override;
    ConsoleCompileView(const ConsoleCompileView&) = delete;
    ConsoleCompileView& operator=(const ConsoleCompileView&) = delete;

    void StartLog(std::string_view text) override;
    void AppendLog(std::string_view text) override;
    void AppendLogLine(std::string_view line) override;
    void AppendLogParagraph(std::string_view line) override;
    void AppendLogBreak() override;
    void ProcessPendingEvents() override;
    void SetLabel(CompileLabel label, std::string_view caption, Colour colour) override;
    void SetProgressValue(double value) override;

    // Also shows one progress line on `terminal` (a terminal, not `out`): the
    // sheet being compiled and its share done, rewritten in place, taken away
    // while a log line is printed and cleared when the view ends.
    void ShowProgressOn(std::FILE* terminal);
    // A Ctrl+C has come that the run has not seen yet.
    bool InterruptWaiting() const;

  private:
    void Print(std::string_view text);
    void DrawProgress();
    void ClearProgress();

    std::FILE* terminal_ = nullptr;
    std::string progress_shown_;  // UTF-8, as on the terminal; empty: nothing shown
    int sheets_seen_ = 0;
    std::FILE* out_;
    void (*previous_handler_)(int) = nullptr;
};

}  // namespace kv
