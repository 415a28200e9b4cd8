#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "application/application_definition.h"
#include "compiler/compile_view.h"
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

// The whole PG5 source file (Windows-1252, CR LF lines, TAB separators) from the
// results a compile left in `app`: header, global include and start macros, a
// section per compiled data sheet, end macros. It goes to `sink` in blocks of
// about kOutputBlockBytes (the last one shorter); the result is false as soon
// as the sink fails. When `view` is given the progress bar follows the sheets.
// `last_sheet` receives the name of the last data sheet handled. Throws
// kv::Fault when the results are inconsistent (a call line outside its arrays).
bool WriteOutputText(const ApplicationDefinition& app, const OutputHeader& header,
                     const OutputSink& sink, CompileView* view = nullptr,
                     std::string* last_sheet = nullptr);

// The same text in one string.
std::string BuildOutputText(const ApplicationDefinition& app, const OutputHeader& header,
                            CompileView* view = nullptr, std::string* last_sheet = nullptr);

}  // namespace kv
