#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "environment/dialogs.h"
#include "environment/registry.h"

namespace kv {

inline constexpr int kFirstPg5Version = 13;  // PG5 1.3
inline constexpr int kLastPg5Version = 29;   // PG5 2.9

// Library folders of one PG5 version (native paths, empty when unknown).
struct Pg5Directories {
    std::string standard;
    std::string application;
    std::string user;
};

// The PG5 directory table, indexed by version number 13..29 (major * 10 + minor).
struct Pg5DirectoryTable {
    std::array<Pg5Directories, kLastPg5Version + 1> entries;
    std::int32_t highest_version = 0;

    // The entry of a version; an empty one for a version outside 13..29.
    const Pg5Directories& For(int version) const;
};

// Path of the PG5 2.x settings file up to build 2.0.150 (common application data);
// empty without that folder.
std::string GetOldPg5GlobalIni();
// Path of the PG5 2.x settings file after build 2.0.150, under the parent of the
// common documents folder, by PG5 version and build text. Empty without that
// folder or without a build text; a build text that is not a number shows
// "getNewPG5GlobalIni Function Aborted : " CR LF and the fault (information icon)
// and gives empty text.
std::string GetNewPg5GlobalIni(std::int32_t pg5_version, const std::string& pg5_version_text,
                               Dialogs& dialogs);
// The common documents folder, with its line in the report.
std::string GetCommonDocumentsPath(std::string& report);

// Fills the table for every PG5 version 13..29 and writes each step into the
// catalogue search report: 1.x folders from the registry store, 2.x folders from
// LibsDir of PG5Global.ini (the new-style file wins over the old-style one).
void FindPG5Directories(Pg5DirectoryTable& table, std::string& report, std::int32_t pg5_version,
                        const std::string& pg5_version_text, const Registry& registry,
                        Dialogs& dialogs);

}  // namespace kv
