#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "application/application_definition.h"
#include "compiler/compile_run.h"

namespace kv {

// The parameter text of one cell value for its format entry: empty, or starting
// with its own separator. Collects text parts and text symbols of the call line
// being built (run.call_line of run.sheet()) on the way; a bad RidiZazi value sets
// run.builder_fatal. A step that fails is skipped and the next one runs, so
// nothing is thrown.
std::string BuildParameter(CompileRun& run, std::string_view value, const FormatEntry& entry);
// The same appended to `out` (the builder's buffers are kept between lines).
void AppendParameter(CompileRun& run, std::string_view value, const FormatEntry& entry,
                     std::string& out);

// The parameter text of one value by the entry's percent argument.
std::string FormatValue(CompileRun& run, std::string_view value, const FormatEntry& entry);
// The same appended to `out`.
void AppendValue(CompileRun& run, std::string_view value, const FormatEntry& entry,
                 std::string& out);

// A coded identifier: "," + the first three characters as one number, then the
// numbers in characters 4-5, 6-8 and 9 on. Shorter than 9 characters: a log
// paragraph, the builder's abort request and ", ".
std::string RidiZazi(CompileRun& run, std::string_view value);

// An address a.b.c.d as a hexadecimal constant ("192.168.1.10" gives
// "0C0A8010Ah"); a value without "." is returned unchanged.
std::string IpToHex(std::string_view value);
void AppendIpToHex(std::string_view value, std::string& out);

// A text part padded or cut to its width: the part's own length (-1: left as
// it is), else the text length, else the text's first length (padding) and
// second length (cut). Throws kv::Fault for a negative width.
std::string FormatText(std::string_view text, std::int16_t part_length, std::int16_t text_length,
                       std::int16_t first_length, std::int16_t second_length, bool right_justify,
                       bool fill_with_zeros);

// Number text as the platform writes a value ("12", "1.5").
std::string NumberText(double value);

}  // namespace kv
