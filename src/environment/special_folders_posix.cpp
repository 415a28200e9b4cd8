/*
 * Resolves the two supported folder numbers to native paths on POSIX. An environment variable
 * takes precedence when it is set and not empty. Otherwise the folder is looked for below the wine
 * prefix and returned only if it exists.
 */
#include "environment/special_folders.h"

#include <cstdlib>

#include "environment/paths.h"

namespace kv {
namespace {

// An unset variable and a variable set empty both give "", so callers treat them alike.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string WithoutTrailingSeparators(std::string path) {
    // At least one character is kept, so "/" stays "/", while "/srv/kv/docs/" becomes
    // "/srv/kv/docs".
    while (path.size() > 1 && IsSeparator(path.back()))
        path.pop_back();
    return path;
}

std::string WinePrefix() {
    std::string prefix = Env("WINEPREFIX");
    if (!prefix.empty())
        return WithoutTrailingSeparators(NativePath(prefix));
    std::string home = Env("HOME");
    // With neither WINEPREFIX nor HOME set there is no prefix, and every folder comes back empty.
    if (home.empty())
        return {};
    return WithoutTrailingSeparators(home) + "/.wine";
}

std::string FromEnvOrWine(const char* variable, const char* below_prefix) {
    std::string set = Env(variable);
    // A path taken from the variable is normalised but never checked for existence; only the wine
    // fallback is.
    if (!set.empty())
        return WithoutTrailingSeparators(NativePath(set));
    std::string prefix = WinePrefix();
    if (prefix.empty())
        return {};
    std::string folder = prefix + below_prefix;
    return DirectoryExists(folder) ? folder : std::string();
}

}  // namespace

std::string SpecialFolder(int csidl) {
    switch (csidl) {
        case kCsidlCommonAppData:
            return FromEnvOrWine("KVCONFIG_COMMON_APPDATA", "/drive_c/ProgramData");
        case kCsidlCommonDocuments:
            return FromEnvOrWine("KVCONFIG_COMMON_DOCUMENTS", "/drive_c/users/Public/Documents");
        default:
            return {};
    }
}

}  // namespace kv
