#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "environment/dialogs.h"
#include "environment/pg5_discovery.h"
#include "environment/program_values.h"

namespace kv {

inline constexpr int kMaxCatalogueEntries = 32;

// One catalogued application file.
struct CatalogueEntry {
    std::string app_name;        // AppName as written after "=" (not trimmed)
    std::string min_version;     // MinConfVers as written
    std::string info_file_path;  // native; the file's folder + HelpFile, empty without one
    std::string file_base_name;  // text: file name without its extension
    std::string file_path;       // native: folder searched + file name
};

// The installed application files, built once at start-up. Entries 1..count are
// valid; entry 0 is unused so that indexes match the catalogue index others see.
struct ApplicationCatalogue {
    std::int16_t count = 0;
    std::array<CatalogueEntry, kMaxCatalogueEntries + 1> entries;
    // The search report: CR LF lines, only appended to (PG5 discovery writes first).
    std::string report;

    // Index (1..count) of the first entry whose file base name matches without
    // regard to case; 0 when there is none.
    int Find(const std::string& base_name) const;
};

// Builds the catalogue from scratch: the program's own folder (and
// <program folder>/../share/kvconfig when it exists), then the App, Std and Usr
// library folders of the PG5 version given on the command line.
void SearchApplicationFiles(ApplicationCatalogue& catalogue, const Pg5DirectoryTable& pg5,
                            const ProgramValues& program, Dialogs& dialogs);

// Adds the qualifying *.ravo files of one folder (native path), in name order,
// while the catalogue has room.
void ScanDirectory(ApplicationCatalogue& catalogue, std::string directory, Dialogs& dialogs);

// Fills application name, minimum version and info file path of entry `slot` from
// its file (file_path must be set).
void TestApplicationFile(ApplicationCatalogue& catalogue, int slot, Dialogs& dialogs);

}  // namespace kv
