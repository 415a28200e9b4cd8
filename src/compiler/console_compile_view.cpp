#include "compiler/console_compile_view.h"

#include <csignal>

#include "environment/console.h"
#include "environment/process_signals.h"
#include "environment/text.h"

namespace kv {

namespace {

// Set by the signal handler only; a signal handler can reach nothing else.
volatile std::sig_atomic_t g_interrupted = 0;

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
    g_interrupted = 0;
    previous_handler_ = std::signal(SIGINT, OnInterrupt);
    if (previous_handler_ == SIG_ERR)
        previous_handler_ = SIG_DFL;
}

ConsoleCompileView::~ConsoleCompileView() {
    std::signal(SIGINT, previous_handler_);
    g_interrupted = 0;
}

void ConsoleCompileView::Print(std::string_view text) {
    // CR LF inside a log line is one line break on the terminal.
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            plain.push_back('\n');
        } else {
            plain.push_back(text[i]);
        }
    }
    const std::string bytes = ConsoleBytes(out_, Cp1252ToUtf8(plain));
    std::fwrite(bytes.data(), 1, bytes.size(), out_);
    std::fflush(out_);
}

void ConsoleCompileView::StartLog(std::string_view text) {
    MemoryCompileView::StartLog(text);
    Print(text);
    Print("\n");
}

void ConsoleCompileView::AppendLog(std::string_view text) {
    MemoryCompileView::AppendLog(text);
    Print(text);
}

void ConsoleCompileView::LogLine(std::string_view line) {
    MemoryCompileView::AppendLog("\r\n");
    MemoryCompileView::AppendLog(line);
    Print(line);
    Print("\n");
}

void ConsoleCompileView::LogParagraph(std::string_view line) {
    MemoryCompileView::AppendLog("\r\n\r\n");
    MemoryCompileView::AppendLog(line);
    Print("\n");
    Print(line);
    Print("\n");
}

void ConsoleCompileView::LogBreak() {
    MemoryCompileView::AppendLog("\r\n");
    Print("\n");
}

bool ConsoleCompileView::InterruptWaiting() const {
    return g_interrupted != 0;
}

void ConsoleCompileView::ProcessPendingEvents() {
    MemoryCompileView::ProcessPendingEvents();
    if (g_interrupted != 0) {
        g_interrupted = 0;
        cancel_requested = true;
    }
}

}  // namespace kv
