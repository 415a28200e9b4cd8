#pragma once

#include <cstdint>
#include <vector>

#include "workbook/workbook.h"

namespace kv {

// Reads an .xls file (BIFF5, BIFF7 or BIFF8 in an OLE2 compound file) from its
// bytes: sheets in file order with their cells, formula cells with their cached
// results, numbers in date formats marked as dates. Throws kv::Fault for a file
// that is damaged, encrypted or not a workbook of these versions.
Workbook ReadXlsFile(std::vector<std::uint8_t> file_bytes);

// The same over the workbook stream itself; `biff8` is the guess from the
// stream's name when the BOF record does not say.
Workbook ReadBiffStream(const std::vector<std::uint8_t>& stream, bool biff8);

}  // namespace kv
