#pragma once

#include <string>

#include "environment/atomic_file.h"
#include "workbook/workbook.h"

namespace kv {

// The whole file in memory: an OpenOffice.org 1.x spreadsheet (.sxc) or an
// OpenDocument one (.ods), a zip whose first entry is the uncompressed
// "mimetype", then content.xml, styles.xml, meta.xml and META-INF/manifest.xml.
// Numbers are stored as floats with their general-format text, all else as
// strings. False (with *error) when a sheet name is unusable or repeated, or a
// number is not finite.
bool BuildSxcFile(const Workbook& workbook, std::string& bytes, std::string* error);
bool BuildOdsFile(const Workbook& workbook, std::string& bytes, std::string* error);

// Writes the workbook at `path` (native) through a temporary file beside it,
// renamed over `path` only when complete. `ops`: the file-system calls.
bool WriteSxcWorkbook(const Workbook& workbook, const std::string& path, std::string* error,
                      FileSystemOps& ops = DefaultFileSystemOps());
bool WriteOdsWorkbook(const Workbook& workbook, const std::string& path, std::string* error,
                      FileSystemOps& ops = DefaultFileSystemOps());

}  // namespace kv
