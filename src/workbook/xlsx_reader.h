#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "workbook/read_limits.h"
#include "workbook/workbook.h"

namespace kv {

// Whether the zip at `path` is an Office Open XML package (it holds
// "[Content_Types].xml"), as opposed to an OpenDocument one.
bool IsOfficeOpenXmlPackage(const std::string& path);

// Reads an Office Open XML workbook (.xlsx, .xlsm and their templates): the
// workbook part and its relationships for the sheets in order, the shared
// strings, the cell formats (to tell dates), then each worksheet's cells, every
// part streamed from the zip, never held whole. The shared strings and the
// sheets are read on two threads, with the same workbook and faults as when
// read one after another. Throws kv::Fault for a file that is damaged, is not
// a workbook, is a binary .xlsb workbook, or unpacks to more than
// `max_unpacked` bytes in all.
Workbook ReadOfficeOpenXmlFile(const std::string& path,
                               std::uint64_t max_unpacked = read_limits::kMaxUnpackedBytes);
// The same over a whole file held in memory.
Workbook ReadOfficeOpenXmlBytes(std::string_view bytes,
                                std::uint64_t max_unpacked = read_limits::kMaxUnpackedBytes);

// The text of an "_xHHHH_" escaped string (the way these files keep control
// characters) with every escape replaced by its character, in UTF-8.
std::string UnescapeOfficeText(std::string_view text);

}  // namespace kv
