#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "application/application_definition.h"
#include "compiler/compile_run.h"
#include "compiler/group_table.h"
#include "compiler/sheet_result.h"
#include "workbook/workbook_access.h"

namespace kv {

// Whether data line r is compiled: its CLC cell `clc` (neither empty nor an end
// mark) names a selected group, "*" names all; with a CLN column the line's
// number must also lie in that group's indexes range.
bool LineIsSelected(const CompileRun& run, const WorkbookAccess& workbook, const GroupTable& groups,
                    std::int16_t line, std::string_view clc);

// Builds call line L (1, 2, ... in turn) of the current sheet's result from
// data line r, by the header positions in its columns: its parameter text and
// counter, its text bodies and, in indexed mode, the indexed parameter texts of
// every occurrence. A bad value may set run.builder_fatal. A fault that the
// builders do not absorb (a missing occurrence, a bad width) is thrown as
// kv::Fault for the driver's report.
void BuildCallLine(CompileRun& run, const WorkbookAccess& workbook, std::int16_t line,
                   std::int16_t call_line);

// Makes the sheet's `count` indexed occurrences (0: none, not in indexed mode),
// each with the index text of the first indexed data row's number.
void StartIndexedOccurrences(SheetResult& sheet, std::int16_t count);

// Appends parameter text `text` to a call line (AddMacroParam). A counted
// parameter gets its "," here; an uncounted one carries its own separator.
// Every 11th parameter starts a continuation line (",", CR LF, TAB).
void AddMacroParam(CallLine& line, bool counted, std::string_view text);

// Whether `value` lies in a range text such as "1..5,8,12..10"; an empty value or
// range accepts everything.
bool IsInIndexesRange(std::string_view value, std::string_view range);

// "*End*" or "End" in any case.
bool IsEndMark(std::string_view clc);

}  // namespace kv
