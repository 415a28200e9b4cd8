/*
 * Prints the headless compile log to an output stream as it grows, while MemoryCompileView keeps
 * the full CR LF log, labels and progress in memory. Each log method first updates the memory log,
 * then Print turns the text into LF line breaks and UTF-8, adapts it for the stream with
 * ConsoleBytes and writes it. An optional progress line on a separate terminal stream is redrawn
 * on label and progress-value changes, taken away before each print and put back after it. A
 * SIGINT handler, installed for the view's lifetime, sets a shared flag that ProcessPendingEvents
 * turns into a cancel request.
 */
#include "compiler/console_compile_view.h"

#include <algorithm>
#include <csignal>

#include "environment/console.h"
#include "environment/process_signals.h"
#include "environment/text.h"

namespace kv {

namespace {

// Set by the signal handler only; a signal handler can reach nothing else.
volatile std::sig_atomic_t g_interrupted = 0;

// Touches only the sig_atomic_t flag and re-arms itself; with std::signal some platforms restore
// the default action on delivery, so without re-arming a later Ctrl+C would not come here.
extern "C" void OnInterrupt(int signal_number) {
    if (g_interrupted != 0) {
        // Nobody has looked at the first request: stop waiting for the run,
        // leaving no half-written file behind.
        EndProcessBySignal(signal_number);
    }
    g_interrupted = 1;
    std::signal(signal_number, OnInterrupt);
}

}  // namespace

ConsoleCompileView::ConsoleCompileView(std::FILE* out) : out_(out) {
    // Cleared so an interrupt left over from an earlier view cannot cancel this view's run.
    g_interrupted = 0;
    previous_handler_ = std::signal(SIGINT, OnInterrupt);
    // If the handler could not be installed, SIG_DFL is kept so the destructor still restores a
    // valid action.
    if (previous_handler_ == SIG_ERR)
        previous_handler_ = SIG_DFL;
}

ConsoleCompileView::~ConsoleCompileView() {
    // The progress line goes first, so the terminal is left on an empty line; then the previous
    // SIGINT action is restored and any unseen interrupt is dropped.
    ClearProgress();
    std::signal(SIGINT, previous_handler_);
    g_interrupted = 0;
}

void ConsoleCompileView::Print(std::string_view text) {
    // CR LF inside a log line is one line break on the terminal.
    const std::string bytes = ConsoleBytes(out_, Cp1252ToUtf8(LfLineBreaks(text)));
    // Copied because ClearProgress empties progress_shown_; the copy decides the redraw, and
    // DrawProgress then writes again because the text it compares against is now empty.
    const std::string progress = progress_shown_;
    ClearProgress();
    std::fwrite(bytes.data(), 1, bytes.size(), out_);
    std::fflush(out_);
    if (!progress.empty())
        DrawProgress();
}

void ConsoleCompileView::ShowProgressOn(std::FILE* terminal) {
    terminal_ = terminal;
    if (terminal_ != nullptr)
        DrawProgress();
}

void ConsoleCompileView::SetLabel(CompileLabel label, std::string_view caption, Colour colour) {
    // Must be decided before the base call overwrites sheet_label. A sheet counts only when the
    // caption changes to one starting with "Data sheet name : ", so a repeated caption or a
    // caption such as "1 warning" adds nothing.
    const bool new_sheet = label == CompileLabel::Sheet && caption != sheet_label.caption &&
                           caption.rfind("Data sheet name : ", 0) == 0;
    MemoryCompileView::SetLabel(label, caption, colour);
    if (new_sheet)
        ++sheets_seen_;
    DrawProgress();
}

void ConsoleCompileView::SetProgressValue(double value) {
    MemoryCompileView::SetProgressValue(value);
    DrawProgress();
}

// "kvconfigc: sheet 2, Pumps: 40 %"; before the first sheet the workbook is read.
void ConsoleCompileView::DrawProgress() {
    if (terminal_ == nullptr)
        return;
    std::string text = "kvconfigc: ";
    static constexpr std::string_view kSheetPrefix = "Data sheet name : ";
    const std::string& sheet = sheet_label.caption;
    // Until a data sheet has been counted, every caption shows as the workbook being read.
    if (sheets_seen_ == 0) {
        text += "reading the workbook...";
    } else if (sheet.rfind(kSheetPrefix, 0) == 0) {
        int percent = 0;
        if (progress_max > progress_min) {
            // Truncated percentage of the range: with range 1..201, value 101 gives 100/200 = 50 %
            // and value 2 gives 1/200, which is 0 %. An empty or inverted range stays at 0 %, and
            // the clamp keeps values outside the range within 0..100.
            const double share = (progress_value - progress_min) / (progress_max - progress_min);
            percent = static_cast<int>(std::clamp(share, 0.0, 1.0) * 100.0);
        }
        text += "sheet " + std::to_string(sheets_seen_) + ", " +
                Cp1252ToUtf8(sheet.substr(kSheetPrefix.size())) + ": " + std::to_string(percent) +
                " %";
    } else if (!sheet.empty()) {
        text += Cp1252ToUtf8(sheet);
    } else {
        // An empty caption draws nothing and leaves any earlier line on the terminal.
        return;
    }
    // One terminal line: cut at a character boundary.
    constexpr std::size_t kWidth = 79;
    if (text.size() > kWidth) {
        std::size_t cut = kWidth;
        // text[cut] is the first byte dropped; while it is a UTF-8 continuation byte (10xxxxxx),
        // step back so that no multibyte character is split.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.resize(cut);
    }
    // Skips redundant writes, for example value 2 after value 1, since both give 0 %.
    if (text == progress_shown_)
        return;
    // The carriage return goes back to column 0 and ESC [K erases the rest of the line, so a
    // shorter text leaves no tail of the longer one before it.
    const std::string line = "\r" + text + "\x1b[K";
    std::fwrite(line.data(), 1, line.size(), terminal_);
    std::fflush(terminal_);
    progress_shown_ = text;
}

void ConsoleCompileView::ClearProgress() {
    // Nothing is written to a terminal that shows no line, so views without a terminal never emit
    // escape codes.
    if (terminal_ == nullptr || progress_shown_.empty())
        return;
    std::fputs("\r\x1b[K", terminal_);
    std::fflush(terminal_);
    progress_shown_.clear();
}

void ConsoleCompileView::StartLog(std::string_view text) {
    MemoryCompileView::StartLog(text);
    // In the memory log the first line has no break, and later lines put CR LF before themselves;
    // on the console each line ends with "\n" instead, so that every printed line is complete as
    // it comes.
    Print(std::string(text) + "\n");
}

void ConsoleCompileView::AppendLog(std::string_view text) {
    MemoryCompileView::AppendLog(text);
    Print(text);
}

void ConsoleCompileView::AppendLogLine(std::string_view line) {
    // Uses the base AppendLog, which only stores text; this class's AppendLog would also print the
    // raw CR LF.
    MemoryCompileView::AppendLog("\r\n");
    MemoryCompileView::AppendLog(line);
    Print(std::string(line) + "\n");
}

void ConsoleCompileView::AppendLogParagraph(std::string_view line) {
    MemoryCompileView::AppendLog("\r\n\r\n");
    MemoryCompileView::AppendLog(line);
    Print("\n" + std::string(line) + "\n");
}

void ConsoleCompileView::AppendLogBreak() {
    MemoryCompileView::AppendLog("\r\n");
    // After StartLog's trailing newline, a break prints an empty line, matching the CR LF CR LF in
    // the memory log.
    Print("\n");
}

bool ConsoleCompileView::InterruptWaiting() const {
    return g_interrupted != 0;
}

void ConsoleCompileView::ProcessPendingEvents() {
    MemoryCompileView::ProcessPendingEvents();
    // The flag is consumed here, so the next Ctrl+C counts as a first request again; the cancel
    // request it becomes stays set until ClearCancelRequest.
    if (g_interrupted != 0) {
        g_interrupted = 0;
        cancel_requested = true;
    }
}

}  // namespace kv
