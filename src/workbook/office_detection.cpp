/*
 * Decides whether an OpenOffice.org or LibreOffice installation is present and loads the
 * remembered office choice from the program's registry key. DetectOpenOffice tries
 * RegisteredOpenOffice's fixed list of registry keys first and only then FindSoffice, which walks
 * a colon-separated folder list and then fixed paths for an executable soffice. LoadOfficeSettings
 * reads DataSheet and OpenOffice, writing ".xls" back when DataSheet reads empty.
 */
#include "workbook/office_detection.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdlib>

#include "environment/fault.h"
#include "environment/numeric.h"
#include "environment/paths.h"

namespace kv {
namespace {

// Needs a regular file, so a folder named soffice fails, and execute permission for this process.
bool IsExecutableFile(const std::string& path) {
#if defined(_WIN32)
    // No execute permission there: a file is enough (its wide name checked).
    return FileExists(path);
#else
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
#endif
}

// The first registered OpenOffice.org installation in the registry store.
bool RegisteredOpenOffice(const Registry& registry) {
    // Probes 3.9 down to 3.0, then 2.9 down to 2.0; the first non-empty "Path" value decides, so
    // 4.x or 2.10 keys are never looked at.
    for (const char* major : {"3.", "2."}) {
        for (int digit = 9; digit >= 0; --digit) {
            std::string key = std::string("SOFTWARE\\OpenOffice.org\\OpenOffice.org\\") + major +
                              std::to_string(digit);
            if (!registry.RegGetString(kHkeyLocalMachine, key, "Path").empty())
                return true;
        }
    }
    // The 1.1.9 to 1.1.1 edit commands are read from the current-user root by their default
    // (unnamed) value.
    for (int digit = 9; digit >= 1; --digit) {
        std::string key = "SOFTWARE\\Classes\\Applications\\OpenOffice.org 1.1." +
                          std::to_string(digit) + "\\shell\\edit\\command";
        if (!registry.RegGetString(kHkeyCurrentUser, key, "").empty())
            return true;
    }
    // Last, the soffice.exe edit command's default value under the local-machine root.
    return !registry
                .RegGetString(kHkeyLocalMachine,
                              "SOFTWARE\\Classes\\Applications\\soffice.exe\\shell\\edit\\command",
                              "")
                .empty();
}

}  // namespace

OfficeProbe OfficeProbe::FromEnvironment() {
    OfficeProbe probe;
    if (const char* path = std::getenv("PATH"))
        probe.path_variable = path;
    probe.fixed_locations = {"/usr/lib/libreoffice/program/soffice"};
    return probe;
}

std::string FindSoffice(const OfficeProbe& probe) {
    std::size_t start = 0;
    const std::string& list = probe.path_variable;
    // "<=" visits the entry after the last colon and makes an empty list one empty entry. Example:
    // "a::b/" yields "a", "" (skipped) and "b/", probing a/soffice then b/soffice.
    while (start <= list.size()) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        std::string folder = list.substr(start, end - start);
        // An empty entry would mean the current folder; that is not an installation.
        if (!folder.empty()) {
            std::string candidate = folder + (folder.back() == '/' ? "" : "/") + "soffice";
            if (IsExecutableFile(candidate))
                return candidate;
        }
        start = end + 1;
    }
    for (const std::string& candidate : probe.fixed_locations) {
        if (IsExecutableFile(candidate))
            return candidate;
    }
    return {};
}

// An empty DataSheet becomes ".xls" and is written back; any write error goes through dialogs, and
// the value in memory is set either way.
void LoadOfficeSettings(ProgramValues& values, Registry& registry, Dialogs& dialogs) {
    const std::string data_sheet =
        registry.RegGetString(kHkeyLocalMachine, kProgramKey, "DataSheet");
    if (data_sheet.empty()) {
        values.expected_extension = ".xls";
        registry.RegSetString(kHkeyLocalMachine, kProgramKey, "DataSheet", ".xls", dialogs);
    } else {
        values.expected_extension = data_sheet;
    }
    try {
        values.use_openoffice =
            IntegerValue(registry.RegGetString(kHkeyLocalMachine, kProgramKey, "OpenOffice"));
    } catch (const Fault&) {
        // Out of range: the choice stays as it was.
    }
}

void DetectOpenOffice(ProgramValues& values, const Registry& registry, const OfficeProbe& probe) {
    values.openoffice_available = RegisteredOpenOffice(registry) || !FindSoffice(probe).empty();
}

}  // namespace kv
