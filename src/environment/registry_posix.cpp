/*
 * Keeps registry values in an INI file. Each call loads the file, maps root and key path to a
 * section name and the value name to a line. A write saves the whole file back through the
 * FileSystemOps given to the constructor. String values are encoded so that text with edge blanks
 * or a type-like prefix reads back unchanged.
 */
#include "environment/registry.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "environment/atomic_file.h"
#include "environment/ini_file.h"
#include "environment/paths.h"
#include "environment/text.h"

namespace kv {
namespace {

constexpr const char* kCreateKeyError = "Error in Registery Create Key Macro.";
constexpr const char* kSetStringError = "Error in Registery Set String Macro.";

// Prefixes that mark a stored value as another type than string.
constexpr std::string_view kTypePrefixes[] = {"dword:", "qword:", "hex:", "hex("};
constexpr std::string_view kStringPrefix = "sz:";

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string HomeDirectory() {
    std::string home = Env("HOME");
    if (!home.empty())
        return home;
    // Falls back to the password database entry of the real user when HOME is empty or unset.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return {};
}

// kHkeyLocalMachine with Software\X gives HKEY_LOCAL_MACHINE\Software\X; an empty key path names
// the root section alone.
std::string SectionName(std::uint32_t root, const std::string& key_path) {
    std::string name = RootKeyName(root);
    if (!key_path.empty())
        name += "\\" + key_path;
    return name;
}

std::string StoredName(const std::string& value_name) {
    return value_name.empty() ? std::string("@") : value_name;
}

bool LooksTyped(std::string_view text) {
    for (std::string_view prefix : kTypePrefixes) {
        if (StartsWithNoCase(text, prefix))
            return true;
    }
    // The sz: prefix counts as well, so a plain value starting with it is wrapped rather than read
    // back stripped.
    return StartsWithNoCase(text, kStringPrefix);
}

// The stored form of a string value: plain when it reads back unchanged.
std::string Encode(const std::string& value) {
    // For example, " a" is stored as sz:" a" and dword:1 as sz:"dword:1"; empty text is wrapped
    // too.
    bool plain = !value.empty() && value.front() != ' ' && value.front() != '\t' &&
                 value.back() != ' ' && value.back() != '\t' && !LooksTyped(value);
    if (plain)
        return value;
    return std::string(kStringPrefix) + "\"" + value + "\"";
}

std::string Decode(const std::string& stored) {
    if (StartsWithNoCase(stored, kStringPrefix)) {
        std::string rest = stored.substr(kStringPrefix.size());
        // Quotes are removed only when both are present, so sz:abc reads as abc.
        if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') {
            return rest.substr(1, rest.size() - 2);
        }
        return rest;
    }
    for (std::string_view prefix : kTypePrefixes) {
        if (StartsWithNoCase(stored, prefix))
            return {};
    }
    return stored;
}

bool ValidKeyPath(const std::string& path) {
    // The explicit length keeps the NUL in the set; brackets and line breaks would break the
    // section header line.
    return path.find_first_of(std::string_view("\r\n\0[]", 5)) == std::string::npos;
}

}  // namespace

const char* RootKeyName(std::uint32_t root) {
    switch (root) {
        case kHkeyClassesRoot:
            return "HKEY_CLASSES_ROOT";
        case kHkeyCurrentUser:
            return "HKEY_CURRENT_USER";
        case kHkeyLocalMachine:
            return "HKEY_LOCAL_MACHINE";
        case kHkeyUsers:
            return "HKEY_USERS";
        default:
            return "";
    }
}

Registry::Registry(std::string store_path, FileSystemOps& ops)
    : store_path_(std::move(store_path)), ops_(&ops) {}

std::string Registry::DefaultStorePath() {
    std::string explicit_path = Env("KVCONFIG_REGISTRY");
    if (!explicit_path.empty())
        return NativePath(explicit_path);
    std::string config = Env("XDG_CONFIG_HOME");
    // Relative values are invalid by the XDG rules and are ignored.
    if (config.empty() || config.front() != '/') {
        std::string home = HomeDirectory();
        if (home.empty())
            return {};
        config = home + "/.config";
    }
    // Trailing slashes are trimmed but a lone "/" is kept, so "/cfg/" becomes
    // "/cfg/kvconfig/registry.ini".
    while (config.size() > 1 && config.back() == '/')
        config.pop_back();
    return config + "/kvconfig/registry.ini";
}

std::string Registry::RegGetString(std::uint32_t root, const std::string& key_path,
                                   const std::string& value_name) const {
    // An unknown root has an empty name and reads as a missing value; an unreadable or absent
    // store does too.
    if (*RootKeyName(root) == '\0' || !ValidKeyPath(key_path))
        return {};
    IniFile store;
    if (!store.Load(store_path_))
        return {};
    std::optional<std::string> stored =
        store.Value(SectionName(root, key_path), StoredName(value_name));
    if (!stored)
        return {};
    // A stored NUL ends the text, as the platform's string read does.
    return TrimAtNul(Decode(*stored));
}

void Registry::RegSetString(std::uint32_t root, const std::string& key_path,
                            const std::string& value_name, const std::string& value,
                            Dialogs& dialogs) {
    if (value.empty())
        return;
    if (key_path.empty())
        return;  // no key handle: nothing is written
    if (*RootKeyName(root) == '\0' || !ValidKeyPath(key_path) || store_path_.empty()) {
        dialogs.Message(kCreateKeyError, Icon::None, "", Buttons::Ok);
        return;
    }
    IniFile store;
    // A failed load is accepted when nothing exists at the store path, since the first write
    // creates the file. Anything that exists there but cannot be loaded is left untouched.
    if (!store.Load(store_path_) && (FileExists(store_path_) || DirectoryExists(store_path_))) {
        dialogs.Message(kCreateKeyError, Icon::None, "", Buttons::Ok);
        return;
    }
    // The store's folder is created before saving so the first write succeeds under a fresh config
    // folder.
    if (!MakeDirectories(DirectoryOf(NativePath(store_path_)))) {
        dialogs.Message(kCreateKeyError, Icon::None, "", Buttons::Ok);
        return;
    }
    // The platform stores the text up to a NUL; a line break cannot be kept in
    // this store, so such a value is refused rather than cut.
    const std::string text = TrimAtNul(value);
    const std::string section = SectionName(root, key_path);
    // Set and Save share one message, and Save runs only after Set succeeds.
    if (!store.Set(section, StoredName(value_name), Encode(text)) ||
        !store.Save(store_path_, nullptr, *ops_)) {
        dialogs.Message(kSetStringError, Icon::None, "", Buttons::Ok);
    }
}

}  // namespace kv
