#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// Label colours as the platform writes them (BGR): black, red, blue.
enum class Colour : std::uint32_t { Black = 0, Red = 255, Blue = 16711680 };

// The two labels of the compile window.
enum class CompileLabel { Sheet /* lblSheet */, Progress /* CompLabel */ };

enum class CompileEnding {
    WorkbookNotOpened,  // the window closed itself; the user was told by OpenWorkbook
    Success,            // the output file is written
    Canceled,           // the user's cancel request
    Aborted,            // a fatal report while scanning
    OverflowReport,     // a run-time failure after an indexed sheet sized its tables
    WritingError,       // the output file could not be written; an earlier one is intact
    MissingDataSheet,   // no data sheet of the application was found
};

// How a run ended, as the window shows it.
struct CompileEnd {
    CompileEnding ending = CompileEnding::Success;
    std::int16_t warnings = 0;
    // The sheet the ending names: the one being scanned (Aborted, OverflowReport)
    // or the last one written (WritingError).
    std::string sheet;
    // A batch run: a success without warnings closes the window by itself.
    bool batch = false;
};

// The compile view port: the events of a compile run, as the core reports them.
// Texts are Windows-1252; the log is one text of CR LF lines that only ever
// grows at its end.
class CompileView {
  public:
    virtual ~CompileView() = default;

    // A new run: the log starts over with `first_line`.
    virtual void RunStarted(std::string_view first_line) = 0;
    virtual void SheetStarted(std::string_view sheet) = 0;
    // The step in progress ("Read line : 12").
    virtual void StepStarted(std::string_view step) = 0;
    virtual void ProgressRange(double min, double max) = 0;
    virtual void Progress(double value) = 0;
    // A log line: CR LF, then the line.
    virtual void LogLine(std::string_view line) = 0;
    // A log paragraph: an empty line, then the line.
    virtual void LogParagraph(std::string_view line) = 0;
    // CR LF after the last line (the next log line follows an empty line).
    virtual void LogBreak() = 0;
    // A warning, counted by the run; shown as a log line.
    virtual void Warning(std::string_view line) = 0;
    // The scan is over and the output file is being written.
    virtual void OutputStarted() = 0;
    virtual void Finished(const CompileEnd& end) = 0;

    // Lets the window handle clicks and keys; may set the cancel request.
    virtual void ProcessPendingEvents() = 0;
    // The cancel request flag of the run.
    virtual bool CancelRequested() const = 0;
    virtual void ClearCancelRequest() = 0;
};

// What the window shows once a run has ended; nullopt: left as it was.
struct EndingScreen {
    struct LabelText {
        std::string caption;
        Colour colour = Colour::Black;
        bool operator==(const LabelText&) const = default;
    };
    std::optional<std::string> log_paragraph;
    std::optional<LabelText> sheet;
    std::optional<LabelText> progress;
    std::optional<std::string> button_caption;
    bool progress_to_min = false;  // the bar empty again
    bool focus_button = false;
    bool enable_button = true;
    bool close_window = false;
};

// The captions, colours and button states each ending leaves.
EndingScreen PresentEnding(const CompileEnd& end);

// The presenter: turns the run's events into the window's labels, progress bar,
// button and log, for every window alike (the Qt window, the headless program's
// view, the tests' views). A window implements the screen operations below.
class CompilePresenter : public CompileView {
  public:
    void RunStarted(std::string_view first_line) override;
    void SheetStarted(std::string_view sheet) override;
    void StepStarted(std::string_view step) override;
    void ProgressRange(double min, double max) override;
    void Progress(double value) override;
    void LogLine(std::string_view line) override;
    void LogParagraph(std::string_view line) override;
    void LogBreak() override;
    void Warning(std::string_view line) override;
    void OutputStarted() override;
    void Finished(const CompileEnd& end) override;

    // --- the screen
    // The log (`TextBox`). StartLog replaces the whole text; AppendLog adds raw
    // text at the end.
    virtual void StartLog(std::string_view text) = 0;
    virtual void AppendLog(std::string_view text) = 0;
    // The log's three forms of addition, by default in terms of AppendLog.
    virtual void AppendLogLine(std::string_view line);
    virtual void AppendLogParagraph(std::string_view line);
    virtual void AppendLogBreak();
    virtual void SetLabel(CompileLabel label, std::string_view caption, Colour colour) = 0;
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
    // The window closes itself (batch success, workbook not opened).
    virtual void CloseWindow() = 0;

  private:
    double progress_min_ = 0;
};

// A view that keeps the window's state in memory: the base of the headless view
// and of the tests' recording view.
class MemoryCompileView : public CompilePresenter {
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
