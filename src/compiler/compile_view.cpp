#include "compiler/compile_view.h"

namespace kv {

namespace {
constexpr std::string_view kCrLf = "\r\n";
}

void CompileView::LogLine(std::string_view line) {
    AppendLog(kCrLf);
    AppendLog(line);
}

void CompileView::LogParagraph(std::string_view line) {
    AppendLog(kCrLf);
    AppendLog(kCrLf);
    AppendLog(line);
}

void CompileView::LogBreak() {
    AppendLog(kCrLf);
}

}  // namespace kv
