#pragma once

// What the end-to-end tests share: the machine they run the real programs on,
// and the output compared without its time.

#include <map>
#include <string>

#include "environment/paths.h"
#include "environment/special_folders.h"
#include "environment/test_support.h"

namespace kv::testing {

// The file without header line 2 (it holds the date and time).
inline std::string WithoutLine2(const std::string& file) {
    std::size_t first = file.find("\r\n");
    std::size_t second = first == std::string::npos ? first : file.find("\r\n", first + 2);
    if (second == std::string::npos)
        return file;
    return file.substr(0, first + 2) + file.substr(second + 2);
}

// Folders that stand in for the machine's: the registry store, the special
// folders and a PG5 2.1 installation whose library root is <root>/pg5libs (with
// App, Std and Usr). Returns the environment that points the programs there.
// On Windows the machine is the Wine prefix the tests run in: its registry and
// special folders are the real ones, and PG5Global.ini below its common
// documents folder is written for each test.
inline std::map<std::string, std::string> IsolatedMachine(const TempDir& root) {
    const std::string libs = root.MakeDir("pg5libs");
    for (const char* sub :
         {"pg5libs/App", "pg5libs/Std", "pg5libs/Usr", "appdata", "public/Documents"}) {
        root.MakeDir(sub);
    }
    const std::string global = "[Global]\r\nLibsDir=" + libs + "\r\n";
#if defined(_WIN32)
    const SystemPath ini = ToSystemPath(DirectoryOf(SpecialFolder(kCsidlCommonDocuments)) +
                                        "/SAIA-Burgess/PG5_21/LocalDir/PG5Global.ini");
    std::filesystem::create_directories(ini.parent_path());
    std::ofstream(ini, std::ios::binary | std::ios::trunc) << global;
    return {};
#else
    root.Write("public/SAIA-Burgess/PG5_21/LocalDir/PG5Global.ini", global);
    return {{"KVCONFIG_REGISTRY", root / "registry.ini"},
            {"KVCONFIG_COMMON_APPDATA", root / "appdata"},
            {"KVCONFIG_COMMON_DOCUMENTS", root / "public/Documents"},
            {"HOME", root.path()},
            {"XDG_CONFIG_HOME", root / "config"},
            {"WINEPREFIX", root / "no-wine"}};
#endif
}

}  // namespace kv::testing
