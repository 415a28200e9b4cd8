/*
 * Runs Registry against the live registry of the test process. Each test works below the program's
 * key and deletes the matching subtree under HKEY_CURRENT_USER when done, since writes to
 * HKEY_LOCAL_MACHINE may have been redirected there. The tests cover round trips including a
 * Windows-1252 character, empty reads for missing or non-string values, and which root a read
 * tries first.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "environment/recording_dialogs.h"
#include "environment/registry.h"

namespace kv {
namespace {

// The process's own registry (a fresh Wine prefix in the test command).
TEST(RegistryWin, WritesAndReadsTheProgramsKey) {
    // DefaultStorePath is empty here; the constructor receives it only because it requires a path.
    Registry registry(Registry::DefaultStorePath());
    RecordingDialogs dialogs;
    const std::string key = std::string(kProgramKey) + "\\Test";
    registry.RegSetString(kHkeyLocalMachine, key, "DataSheet", ".sxc", dialogs);
    EXPECT_EQ(registry.RegGetString(kHkeyLocalMachine, key, "DataSheet"), ".sxc");
    // Windows-1252 text survives the wide registry.
    registry.RegSetString(kHkeyLocalMachine, key, "Name", "Caf\xe9", dialogs);
    EXPECT_EQ(registry.RegGetString(kHkeyLocalMachine, key, "Name"), "Caf\xe9");
    // An empty value is never written.
    registry.RegSetString(kHkeyLocalMachine, key, "DataSheet", "", dialogs);
    EXPECT_EQ(registry.RegGetString(kHkeyLocalMachine, key, "DataSheet"), ".sxc");
    EXPECT_TRUE(dialogs.boxes.empty());
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\Tarvel\\KVConfig\\Test");
}

TEST(RegistryWin, MissingKeysValuesAndOtherTypesReadAsEmpty) {
    Registry registry(Registry::DefaultStorePath());
    EXPECT_EQ(registry.RegGetString(kHkeyLocalMachine, "SOFTWARE\\No\\Such\\Key", "Path"), "");
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Tarvel\\KVConfig\\Typed", 0, nullptr,
                                0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // A REG_DWORD under a key that does exist, so the empty read below comes from the type check
    // and not from a missing key.
    const DWORD number = 7;
    ::RegSetValueExW(key, L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                     sizeof number);
    ::RegCloseKey(key);
    EXPECT_EQ(
        registry.RegGetString(kHkeyCurrentUser, "SOFTWARE\\Tarvel\\KVConfig\\Typed", "Number"), "");
    EXPECT_EQ(
        registry.RegGetString(kHkeyCurrentUser, "SOFTWARE\\Tarvel\\KVConfig\\Typed", "Missing"),
        "");
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\Tarvel\\KVConfig\\Typed");
}

// A value under HKEY_CURRENT_USER (where a normal user's writes go) wins over
// the machine's.
TEST(RegistryWin, TheUsersValueIsReadFirst) {
    Registry registry(Registry::DefaultStorePath());
    RecordingDialogs dialogs;
    const std::string key = std::string(kProgramKey) + "\\Order";
    registry.RegSetString(kHkeyLocalMachine, key, "OpenOffice", "0", dialogs);
    registry.RegSetString(kHkeyCurrentUser, key, "OpenOffice", "1", dialogs);
    EXPECT_EQ(registry.RegGetString(kHkeyLocalMachine, key, "OpenOffice"), "1");
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\Tarvel\\KVConfig\\Order");
    // Once the user's subtree is deleted, the read falls through to the machine's "0".
    EXPECT_EQ(registry.RegGetString(kHkeyLocalMachine, key, "OpenOffice"), "0");
}

}  // namespace
}  // namespace kv
