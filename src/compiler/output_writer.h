#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "application/application_definition.h"
#include "compiler/compile_view.h"
#include "compiler/sheet_result.h"
#include "environment/date_time.h"

namespace kv {

// What the output header names.
struct OutputHeader {
    std::string version_text;   // the program's version text
    std::string timestamp;      // date and time, as HeaderTimestamp gives them
    std::string workbook_name;  // file names only, Windows-1252
    std::string application_name;
    std::string application_version;  // KVCVersion
};

// "2026-12-13  14:05:09": the date, two blanks and the time.
std::string HeaderTimestamp(const DateTime& t);

// Receives the output in blocks, in order; false stops the output.
using OutputSink = std::function<bool(std::string_view block)>;

// The output is handed on once it passes this size, so that the whole file is
// never held in memory.
inline constexpr std::size_t kOutputBlockBytes = std::size_t{1} << 20;

// Writes the PG5 source file (Windows-1252, CR LF lines, TAB separators) in
// three steps: Start (header, global include, start macros), Sheet for each
// compiled data sheet in output order, Finish (end macros). The text goes to
// `sink` in blocks of about kOutputBlockBytes (the last one shorter); each step
// is false as soon as the sink fails. When `view` is given the progress bar
// follows each sheet. A sheet's result may be dropped once it is written.
class OutputWriter {
  public:
    explicit OutputWriter(const OutputSink& sink, CompileView* view = nullptr);

    bool Start(const ApplicationDefinition& app, const OutputHeader& header);
    // Throws kv::Fault when the result is inconsistent (an occurrence missing).
    bool Sheet(const DataPoint& dp, const SheetResult& sheet);
    bool Finish(const ApplicationDefinition& app);

  private:
    bool Spill();

    const OutputSink& sink_;
    CompileView* view_;
    std::string text_;
};

// The whole file from the compiled sheets; `last_sheet` receives the name of the
// last data sheet handled.
bool WriteOutputText(const ApplicationDefinition& app, const std::vector<SheetResult>& sheets,
                     const OutputHeader& header, const OutputSink& sink,
                     CompileView* view = nullptr, std::string* last_sheet = nullptr);

// The same text in one string.
std::string BuildOutputText(const ApplicationDefinition& app,
                            const std::vector<SheetResult>& sheets, const OutputHeader& header,
                            CompileView* view = nullptr, std::string* last_sheet = nullptr);

}  // namespace kv
