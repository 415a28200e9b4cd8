#pragma once

#include <functional>
#include <string>

#include "application/application_definition.h"
#include "application/catalogue.h"
#include "environment/dialogs.h"
#include "environment/program_values.h"

namespace kv {

// What ReadApplicationFile reads from and writes to.
struct ApplicationReadContext {
    // The selected application's file base name (from the workbook's global sheet
    // or the application chooser); looked up in the catalogue without regard to case.
    std::string base_name;
    const ApplicationCatalogue& catalogue;
    // Read: batch, version_text, workbook_extension.
    const ProgramValues& program;
    Dialogs& dialogs;
    ApplicationDefinition& definition;
    // The main window's SetActiveInfoFile, given the catalogue index (1..32); called
    // unless in batch mode. May be empty.
    std::function<void(int)> set_active_info_file;
    // Caption of the reader's message boxes (the main window's title text).
    std::string window_title = "TARVEL Configurator ";
};

// Reads the selected application file again, whole, into the definition and the
// data points DP(1..dp_nbr). True when it was read and accepted (program version
// high enough). On failure the message
// has been shown (warning icon, caption window_title) and what was read so far
// stays in the definition, not to be used. definition.reader_error keeps the text.
//
// A file is refused as well when it declares no data sheet (DataSheet missing or
// 0) or lacks the section of one it declares: a damaged or truncated file.
//
// Paths in the definition are native: file_path (the catalogue's path),
// template_path (the application file's folder + Template). Key lines before the
// file's first section head are ignored.
bool ReadApplicationFile(ApplicationReadContext& context);

}  // namespace kv
