#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

// Label colours as the platform writes them (BGR): black, red, blue.
enum class Colour : std::uint32_t { Black = 0, Red = 255, Blue = 16711680 };

// The two labels of the compile window.
enum class CompileLabel { Sheet /* lblSheet */, Progress /* CompLabel */ };

// The compile view port: everything a compile run shows. The Qt window, the
// headless program and tests implement it. Texts are Windows-1252; the log is one
// text of CR LF lines that only ever grows at its end.
class CompileView {
  public:
    virtual ~CompileView() = default;

    // The log (`TextBox`). StartLog replaces the whole text (start of a run);
    // AppendLog adds raw text at the end.
    virtual void StartLog(std::string_view text) = 0;
    virtual void AppendLog(std::string_view text) = 0;

    // Label caption and colour; SetLabelColour keeps the caption.
    virtual void SetLabel(CompileLabel label, std::string_view caption, Colour colour) = 0;
    virtual void SetLabelColour(CompileLabel label, Colour colour) = 0;

    // `CompileBar`.
    virtual void SetProgressRange(double min, double max) = 0;
    virtual void SetProgressValue(double value) = 0;

    // `OKButton`.
    virtual void SetButtonCaption(std::string_view caption) = 0;
    virtual void SetButtonEnabled(bool enabled) = 0;
    virtual void FocusButton() {}

    // Mouse pointer: hourglass while busy.
    virtual void SetBusy(bool busy) {}
    // Shows what changed so far (the run does not return to an event loop).
    virtual void Repaint() {}
    // Lets the window handle clicks and keys; may set the cancel request.
    virtual void ProcessPendingEvents() = 0;
    // The window closes itself (batch success, workbook not opened).
    virtual void CloseWindow() = 0;

    // The cancel request flag of the run.
    virtual bool CancelRequested() const = 0;
    virtual void ClearCancelRequest() = 0;

    // The log as the run writes it; by default in terms of AppendLog.
    // A log line: CR LF, then the line.
    virtual void LogLine(std::string_view line);
    // A log paragraph: an empty line, then the line.
    virtual void LogParagraph(std::string_view line);
    // CR LF after the last line (the next log line follows an empty line).
    virtual void LogBreak();
};

// A view that keeps the window's state in memory: the base of the headless view
// and of the tests' recording view.
class MemoryCompileView : public CompileView {
  public:
    struct Label {
        std::string caption;
        Colour colour = Colour::Black;
    };

    void StartLog(std::string_view text) override { log.assign(text); }
    void AppendLog(std::string_view text) override { log.append(text); }
    void SetLabel(CompileLabel label, std::string_view caption, Colour colour) override {
        Label& l = label == CompileLabel::Sheet ? sheet_label : progress_label;
        l.caption.assign(caption);
        l.colour = colour;
    }
    void SetLabelColour(CompileLabel label, Colour colour) override {
        (label == CompileLabel::Sheet ? sheet_label : progress_label).colour = colour;
    }
    void SetProgressRange(double min, double max) override {
        progress_min = min;
        progress_max = max;
    }
    void SetProgressValue(double value) override { progress_value = value; }
    void SetButtonCaption(std::string_view caption) override { button_caption.assign(caption); }
    void SetButtonEnabled(bool enabled) override { button_enabled = enabled; }
    void FocusButton() override { button_focused = true; }
    void SetBusy(bool b) override { busy = b; }
    void ProcessPendingEvents() override { ++events_processed; }
    void CloseWindow() override { closed = true; }
    bool CancelRequested() const override { return cancel_requested; }
    void ClearCancelRequest() override { cancel_requested = false; }

    std::string log;
    Label sheet_label;
    Label progress_label;
    double progress_min = 0, progress_max = 100, progress_value = 0;
    std::string button_caption = "Close";
    bool button_enabled = true;
    bool button_focused = false;
    bool busy = false;
    bool closed = false;
    bool cancel_requested = false;
    long long events_processed = 0;
};

}  // namespace kv
