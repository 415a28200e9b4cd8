#pragma once

#include <cstddef>
#include <string>

#include "workbook/workbook.h"

namespace kv {

// Checks every writer makes before it builds anything: at least one sheet,
// sheet names not empty, at most `max_name_length` characters, none of
// : \ / ? * [ ], not starting or ending with "'", and no name twice (without
// regard to case); every number finite. False with *error naming the first
// problem.
bool CheckWorkbookForWriting(const Workbook& workbook, std::size_t max_name_length,
                             std::string* error);

}  // namespace kv
