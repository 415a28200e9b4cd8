#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "compiler/compile_run.h"

namespace kv {

// Whether a cell text is a number ("." decimal point, no thousands separator,
// blanks around it allowed, exponent and "&H"/"&O" forms); empty is not.
bool IsNumber(std::string_view text);

// A fixed-point cell value as the 32-bit integer the macro receives: the value
// times 10^decimals, truncated towards zero. A value that is not a number gives
// "" without a word; one outside the 32-bit range gives "999999999" or
// "-999999999" and a warning naming the entry index and the call line.
std::string ScaleNumber(CompileRun& run, std::string_view value, int decimals,
                        std::int16_t call_line, std::int16_t entry_index);

}  // namespace kv
