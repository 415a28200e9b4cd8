#pragma once

#include <string>
#include <vector>

#include "environment/dialogs.h"
#include "environment/program_values.h"
#include "environment/registry.h"

namespace kv {

// Where LibreOffice's soffice is looked for: each folder of a PATH-style list,
// then fixed locations.
struct OfficeProbe {
    std::string path_variable;  // "dir1:dir2:..."
    std::vector<std::string> fixed_locations;

    // $PATH and /usr/lib/libreoffice/program/soffice.
    static OfficeProbe FromEnvironment();
};

// The soffice program found by the probe (an executable file), or empty.
std::string FindSoffice(const OfficeProbe& probe = OfficeProbe::FromEnvironment());

// The remembered office choice from the program's registry key: the expected
// workbook extension from "DataSheet" (".xls", written back, when missing or
// empty) and use OpenOffice from "OpenOffice" (its leading number, 0 when empty).
void LoadOfficeSettings(ProgramValues& values, Registry& registry, Dialogs& dialogs);

// Sets values.openoffice_available: an OpenOffice.org installation registered in
// the registry store (3.x and 2.x "Path", 1.1.x and soffice.exe edit commands),
// or LibreOffice's soffice on this machine.
void DetectOpenOffice(ProgramValues& values, const Registry& registry,
                      const OfficeProbe& probe = OfficeProbe::FromEnvironment());

}  // namespace kv
