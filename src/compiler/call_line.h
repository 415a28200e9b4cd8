#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "application/application_definition.h"
#include "compiler/compile_run.h"
#include "compiler/group_table.h"
#include "workbook/workbook_access.h"

namespace kv {

// Whether data line r is compiled: its CLC cell `clc` (neither empty nor an end
// mark) names a selected group, "*" names all; with a CLN column the line's
// number must also lie in that group's indexes range.
bool LineIsSelected(const CompileRun& run, const WorkbookAccess& workbook, const GroupTable& groups,
                    std::int16_t line, std::string_view clc);

// Builds call line L of the current data point from data line r: its parameter
// text and counter, its text bodies and, in indexed mode, the indexed parameter
// texts of every occurrence. A bad value may set run.builder_fatal. A fault
// that the builders do not absorb (a missing occurrence, a bad width) is thrown
// as kv::Fault for the driver's report.
void BuildCallLine(CompileRun& run, const WorkbookAccess& workbook, std::int16_t line,
                   std::int16_t call_line);

// Appends parameter text `text` to call line L of `dp`. A counted parameter gets
// its "," here; an uncounted one carries its own separator. Every 11th parameter
// starts a continuation line (",", CR LF, TAB). Throws kv::Fault for a call line
// outside the arrays.
void AddMacroParam(DataPoint& dp, std::int16_t call_line, bool counted, std::string_view text);

// Whether `value` lies in a range text such as "1..5,8,12..10"; an empty value or
// range accepts everything.
bool IsInIndexesRange(std::string_view value, std::string_view range);

// "*End*" or "End" in any case.
bool IsEndMark(std::string_view clc);

}  // namespace kv
