/*
 * Maps a compile run's events and its ending onto the view: the presenter sets the labels, the
 * progress bar, the button and the log, and repaints after each event. PresentEnding turns a
 * CompileEnd into an EndingScreen of optional changes, and Finished applies them in a fixed order.
 * RunStarted resets the progress minimum, which OutputStarted and Finished rewind to. Log text is
 * joined with CR LF, written before each line rather than after it.
 */
#include "compiler/compile_view.h"

#include "environment/text.h"

namespace kv {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr const char* kAborted = "Compilation aborted !";

using LabelText = EndingScreen::LabelText;

LabelText Red(std::string caption) {
    return LabelText{std::move(caption), Colour::Red};
}

}  // namespace

// Each case sets only what its ending changes; Finished skips every optional field left unset, so
// those labels and the log stay as they were.
EndingScreen PresentEnding(const CompileEnd& end) {
    EndingScreen s;
    switch (end.ending) {
        case CompileEnding::WorkbookNotOpened:
            s.enable_button = false;
            s.close_window = true;
            break;
        case CompileEnding::Success: {
            s.log_paragraph = "Compilation successful !";
            s.progress = LabelText{"Compilation successful !", Colour::Blue};
            s.progress_to_min = true;
            const std::int16_t w = end.warnings;
            // Only a batch run without warnings ends unattended, disabling the button and closing
            // the window; otherwise the window stays open with the button focused.
            if (w == 0 && end.batch) {
                s.sheet = LabelText{};
                s.enable_button = false;
                s.close_window = true;
            } else {
                s.sheet =
                    w == 0 ? LabelText{} : Red(IntText(w) + (w == 1 ? " warning" : " warnings"));
                s.focus_button = true;
            }
            break;
        }
        case CompileEnding::Canceled:
            s.log_paragraph = "Compilation canceled !";
            s.progress = LabelText{"Compilation canceled by the user !", Colour::Blue};
            s.progress_to_min = true;
            s.button_caption = "OK";
            break;
        case CompileEnding::Aborted:
            s.log_paragraph = kAborted;
            // end.sheet holds the data sheet whose name stopped the run.
            s.sheet = Red("Error in the data sheet name : " + end.sheet);
            s.progress = Red(kAborted);
            s.button_caption = "OK";
            break;
        case CompileEnding::MissingDataSheet:
            s.log_paragraph = "*** Error : missing data sheet !";
            s.sheet = Red("Error in the data file : missing data sheet !");
            s.progress = Red(kAborted);
            s.button_caption = "OK";
            break;
        case CompileEnding::WritingError:
            s.sheet = Red("Writing error on the data sheet : " + end.sheet);
            s.progress = Red(kAborted);
            s.focus_button = true;
            break;
        case CompileEnding::OverflowReport:
            s.sheet = Red("Overflow when redim Indexed Rows of data sheet : " + end.sheet);
            s.progress = Red(kAborted);
            s.focus_button = true;
            // The scan is over: the button closes the window.
            s.button_caption = "OK";
            break;
    }
    return s;
}

void CompilePresenter::RunStarted(std::string_view first_line) {
    // Zeroed so that a run with no ProgressRange call rewinds the bar to 0.
    progress_min_ = 0;
    SetBusy(true);
    SetButtonCaption("Cancel");
    StartLog(first_line);
    SetLabel(CompileLabel::Sheet, "", Colour::Black);
    SetLabel(CompileLabel::Progress, "", Colour::Black);
    Repaint();
}

void CompilePresenter::SheetStarted(std::string_view sheet) {
    SetLabel(CompileLabel::Sheet, "Data sheet name : " + std::string(sheet), Colour::Black);
    Repaint();
}

void CompilePresenter::StepStarted(std::string_view step) {
    SetLabel(CompileLabel::Progress, step, Colour::Black);
    Repaint();
}

void CompilePresenter::ProgressRange(double min, double max) {
    progress_min_ = min;
    SetProgressRange(min, max);
}

void CompilePresenter::Progress(double value) {
    SetProgressValue(value);
}

void CompilePresenter::LogLine(std::string_view line) {
    AppendLogLine(line);
    Repaint();
}

void CompilePresenter::LogParagraph(std::string_view line) {
    AppendLogParagraph(line);
    Repaint();
}

void CompilePresenter::LogBreak() {
    AppendLogBreak();
    Repaint();
}

void CompilePresenter::Warning(std::string_view line) {
    LogLine(line);
}

void CompilePresenter::OutputStarted() {
    SetButtonCaption("Close");
    SetLabel(CompileLabel::Sheet, "Write output file...", Colour::Black);
    SetLabel(CompileLabel::Progress, "", Colour::Black);
    // Rewinds the bar to the minimum of the last range before output is written.
    SetProgressValue(progress_min_);
    Repaint();
}

void CompilePresenter::Finished(const CompileEnd& end) {
    const EndingScreen s = PresentEnding(end);
    // Progress, log and labels change first. The button comes next, then busy is turned off before
    // the button is enabled or the window closed. The final repaint shows everything at once.
    if (s.progress_to_min)
        SetProgressValue(progress_min_);
    if (s.log_paragraph)
        AppendLogParagraph(*s.log_paragraph);
    if (s.sheet)
        SetLabel(CompileLabel::Sheet, s.sheet->caption, s.sheet->colour);
    if (s.progress)
        SetLabel(CompileLabel::Progress, s.progress->caption, s.progress->colour);
    if (s.button_caption)
        SetButtonCaption(*s.button_caption);
    if (s.focus_button)
        FocusButton();
    SetBusy(false);
    if (s.enable_button)
        SetButtonEnabled(true);
    if (s.close_window)
        CloseWindow();
    Repaint();
}

void CompilePresenter::AppendLogLine(std::string_view line) {
    // The break comes before the line, so text from StartLog keeps its own line and the log never
    // ends with a dangling break.
    AppendLog(kCrLf);
    AppendLog(line);
}

void CompilePresenter::AppendLogParagraph(std::string_view line) {
    // Two breaks leave a blank line above the paragraph.
    AppendLog(kCrLf);
    AppendLog(kCrLf);
    AppendLog(line);
}

void CompilePresenter::AppendLogBreak() {
    AppendLog(kCrLf);
}

}  // namespace kv
