#pragma once

#include <cstdint>
#include <string>

#include "environment/atomic_file.h"
#include "environment/dialogs.h"

namespace kv {

// Predefined root keys.
inline constexpr std::uint32_t kHkeyClassesRoot = 0x80000000;
inline constexpr std::uint32_t kHkeyCurrentUser = 0x80000001;
inline constexpr std::uint32_t kHkeyLocalMachine = 0x80000002;
inline constexpr std::uint32_t kHkeyUsers = 0x80000003;

// Name of a root key ("HKEY_LOCAL_MACHINE"), empty for an unknown handle.
const char* RootKeyName(std::uint32_t root);

// The program's own key under HKEY_LOCAL_MACHINE.
inline constexpr const char* kProgramKey = "SOFTWARE\\Tarvel\\KVConfig";

// The registry kept in a text file: an INI file whose section names are full key
// paths ("[HKEY_LOCAL_MACHINE\SOFTWARE\Tarvel\KVConfig]") and whose lines are
// values. Key paths and value names compare without regard to case.
//
//   Name=text         a string value
//   @=text            the key's default (unnamed) value
//   Name=sz:"text"    a string value written exactly (leading or trailing blanks,
//                     or text that would look like a type)
//   Name=dword:...    a value of another type (also qword:, hex:, hex(n):); reads
//                     as empty text
//
// Every change rewrites the store atomically. No state is cached: each call reads
// the file, so several Registry objects over one store agree.
class Registry {
  public:
    // `ops`: the file-system calls of the store's rewrites (tests make them fail).
    explicit Registry(std::string store_path, FileSystemOps& ops = DefaultFileSystemOps());

    // $KVCONFIG_REGISTRY; else $XDG_CONFIG_HOME/kvconfig/registry.ini; else
    // ~/.config/kvconfig/registry.ini.
    static std::string DefaultStorePath();

    const std::string& store_path() const { return store_path_; }

    // The string value; empty when the key or value is missing or the value is of
    // another type. An empty value name reads the default value.
    std::string RegGetString(std::uint32_t root, const std::string& key_path,
                             const std::string& value_name) const;

    // Writes a string value, creating the key. An empty value is never written and
    // an empty key path does nothing. A key that cannot be created shows "Error in
    // Registery Create Key Macro."; a value that cannot be written shows "Error in
    // Registery Set String Macro." (OK button, no icon).
    void RegSetString(std::uint32_t root, const std::string& key_path,
                      const std::string& value_name, const std::string& value, Dialogs& dialogs);

  private:
    std::string store_path_;
    FileSystemOps* ops_;
};

}  // namespace kv
