/*
 * Tests the file-backed Registry used off Windows, an INI-style store whose sections are
 * "ROOT\key" and whose entries are name=value lines ending in CRLF. Each test builds a store in a
 * TempDir, then drives RegGetString and RegSetString. It checks the text read back, the exact
 * bytes on disk and the message boxes that RecordingDialogs captures. Reads never report failure
 * and just give empty text, while writes report failure as a single OK box with no icon. The
 * store's location comes from environment variables, and a store over kMaxIniFileBytes is neither
 * read nor rewritten.
 */
#include "environment/registry.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "environment/ini_file.h"
#include "environment/recording_dialogs.h"
#include "environment/test_support.h"

namespace kv {
namespace {

using testing::ReadFile;
using testing::ScopedEnv;
using testing::TempDir;

// Key path shared by most cases; prefixed with the root name, it matches the section headers
// written into the stores below.
constexpr const char* kKey = "SOFTWARE\\Tarvel\\KVConfig";

TEST(Registry, ReadsStringValues) {
    TempDir dir;
    // The store mixes typed entries (dword:, hex:, hex(2):, qword:) with plain text, so the table
    // can show that only untyped or sz: entries read as strings. For sz: the prefix is removed
    // once and surrounding quotes are dropped, so "sz:dword:5" reads as "dword:5" and the blanks
    // inside the quotes survive.
    const std::string store = dir.Write("registry.ini",
                                        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvel\\KVConfig]\r\n"
                                        "DataSheet=.sxc\r\n"
                                        "OpenOffice=1\r\n"
                                        "Count=dword:00000001\r\n"
                                        "Blob=hex:01,02\r\n"
                                        "Wide=hex(2):41,00\r\n"
                                        "Big=qword:0000000000000001\r\n"
                                        "Padded=sz:\"  two blanks  \"\r\n"
                                        "Typed=sz:dword:5\r\n"
                                        "Quoted=\"C:\\x\\soffice.exe\" -o \"%1\"\r\n"
                                        "@=default text\r\n"
                                        "[HKEY_CURRENT_USER\\SOFTWARE\\Tarvel\\KVConfig]\r\n"
                                        "DataSheet=.xls\r\n");
    Registry reg(store);
    // An expected "" means the read found nothing usable: a root without a section, a parent or
    // child of the stored key, a missing name or a typed value. The second row shows that key and
    // value names match regardless of case, and the empty value name reads the "@" entry.
    struct Case {
        std::uint32_t root;
        const char* key;
        const char* value;
        const char* expected;
    } cases[] = {
        {kHkeyLocalMachine, kKey, "DataSheet", ".sxc"},
        {kHkeyLocalMachine, "software\\TARVEL\\kvconfig", "datasheet", ".sxc"},
        {kHkeyCurrentUser, kKey, "DataSheet", ".xls"},
        {kHkeyUsers, kKey, "DataSheet", ""},
        {kHkeyClassesRoot, kKey, "DataSheet", ""},
        {0x80000004, kKey, "DataSheet", ""},
        {kHkeyLocalMachine, kKey, "OpenOffice", "1"},
        {kHkeyLocalMachine, kKey, "Missing", ""},
        {kHkeyLocalMachine, "SOFTWARE\\Tarvel", "DataSheet", ""},
        {kHkeyLocalMachine, "SOFTWARE\\Tarvel\\KVConfig\\Sub", "DataSheet", ""},
        // Values of another type read as empty text.
        {kHkeyLocalMachine, kKey, "Count", ""},
        {kHkeyLocalMachine, kKey, "Blob", ""},
        {kHkeyLocalMachine, kKey, "Wide", ""},
        {kHkeyLocalMachine, kKey, "Big", ""},
        {kHkeyLocalMachine, kKey, "Padded", "  two blanks  "},
        {kHkeyLocalMachine, kKey, "Typed", "dword:5"},
        // Quotes belong to the value.
        {kHkeyLocalMachine, kKey, "Quoted", "\"C:\\x\\soffice.exe\" -o \"%1\""},
        {kHkeyLocalMachine, kKey, "", "default text"},
    };
    for (const auto& c : cases) {
        // The streamed root name, key and value name label which case failed.
        EXPECT_EQ(reg.RegGetString(c.root, c.key, c.value), c.expected)
            << RootKeyName(c.root) << " " << c.key << " " << c.value;
    }
}

TEST(Registry, MissingStoreReadsEmpty) {
    TempDir dir;
    // Neither a missing file nor a directory standing where the store should be is an error for
    // reading; both read as empty text.
    EXPECT_EQ(Registry(dir / "none.ini").RegGetString(kHkeyLocalMachine, kKey, "DataSheet"), "");
    EXPECT_EQ(Registry(dir.path()).RegGetString(kHkeyLocalMachine, kKey, "DataSheet"), "");
}

TEST(Registry, WritesTheStoreAndReadsItBack) {
    TempDir dir;
    // The store lies under folders that do not exist yet, so the first write has to create them.
    const std::string store = dir / "config/kvconfig/registry.ini";
    Registry reg(store);
    RecordingDialogs dialogs;
    reg.RegSetString(kHkeyLocalMachine, kKey, "DataSheet", ".xls", dialogs);
    EXPECT_EQ(ReadFile(store),
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvel\\KVConfig]\r\nDataSheet=.xls\r\n");
    // Differently cased key and value names replace the existing entry instead of adding a
    // section, and the expected file keeps the first spelling "DataSheet".
    reg.RegSetString(kHkeyLocalMachine, "software\\tarvel\\kvconfig", "datasheet", ".sxc", dialogs);
    reg.RegSetString(kHkeyLocalMachine, kKey, "OpenOffice", "1", dialogs);
    EXPECT_EQ(ReadFile(store),
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvel\\KVConfig]\r\nDataSheet=.sxc\r\n"
              "OpenOffice=1\r\n");
    EXPECT_TRUE(dialogs.boxes.empty());

    // Stored bare, each of these would be ambiguous: edge blanks, type prefixes, quotes, an '=',
    // Windows-1252 bytes and a lone "@". The loop requires each one to read back unchanged, so the
    // store must encode them so that they are not taken for syntax.
    const std::string tricky[] = {" leading",   "trailing ", "dword:1",   "sz:x", "hex:00",
                                  "\"quoted\"", "a=b",       "\xE9t\xE9", "@"};
    for (const auto& v : tricky) {
        reg.RegSetString(kHkeyCurrentUser, "Software\\Test", "Value", v, dialogs);
        EXPECT_EQ(reg.RegGetString(kHkeyCurrentUser, "Software\\Test", "Value"), v);
    }
    reg.RegSetString(kHkeyCurrentUser, "Software\\Test", "", "default", dialogs);
    EXPECT_EQ(reg.RegGetString(kHkeyCurrentUser, "Software\\Test", ""), "default");
    EXPECT_EQ(reg.RegGetString(kHkeyCurrentUser, "Software\\Test", "Value"), "@");
    EXPECT_TRUE(dialogs.boxes.empty());
}

// Neither an empty value nor an empty key path writes anything, so the folder stays empty and no
// box appears. After a real write, a later empty value leaves both the file and the stored value
// as they were.
TEST(Registry, EmptyValuesAndEmptyKeysAreNeverWritten) {
    TempDir dir;
    const std::string store = dir / "registry.ini";
    Registry reg(store);
    RecordingDialogs dialogs;
    reg.RegSetString(kHkeyLocalMachine, kKey, "DataSheet", "", dialogs);
    reg.RegSetString(kHkeyLocalMachine, "", "DataSheet", ".xls", dialogs);
    EXPECT_EQ(dir.List(), std::vector<std::string>{});
    EXPECT_TRUE(dialogs.boxes.empty());

    reg.RegSetString(kHkeyLocalMachine, kKey, "DataSheet", ".xls", dialogs);
    const std::string before = ReadFile(store);
    reg.RegSetString(kHkeyLocalMachine, kKey, "DataSheet", "", dialogs);
    EXPECT_EQ(ReadFile(store), before);
    EXPECT_EQ(reg.RegGetString(kHkeyLocalMachine, kKey, "DataSheet"), ".xls");
}

// Each case must raise exactly one box. Problems with the store itself give the Create Key text:
// its folder is blocked by a file, the store is a folder, or the root has no name. Entries that
// cannot be stored (a line break in the value, '=' in the name) give the Set String text.
TEST(Registry, ReportsFailuresWithItsMessages) {
    TempDir dir;
    dir.Write("file", "not a folder");
    dir.MakeDir("folder.ini");
    const std::string create = "Error in Registery Create Key Macro.";
    const std::string set = "Error in Registery Set String Macro.";
    struct Case {
        const char* name;
        std::string store;
        std::uint32_t root;
        std::string key, value_name, value;
        std::string message;
    } cases[] = {
        {"store folder cannot be made", dir / "file/registry.ini", kHkeyLocalMachine, kKey,
         "DataSheet", ".xls", create},
        {"store is a folder", dir / "folder.ini", kHkeyLocalMachine, kKey, "DataSheet", ".xls",
         create},
        {"unknown root", dir / "r.ini", 0x12345678, kKey, "DataSheet", ".xls", create},
        {"line break in the value", dir / "r.ini", kHkeyLocalMachine, kKey, "DataSheet", "a\r\nb",
         set},
        {"= in the value name", dir / "r.ini", kHkeyLocalMachine, kKey, "Data=Sheet", ".xls", set},
    };
    for (const auto& c : cases) {
        RecordingDialogs dialogs;
        // A fresh Registry for each case, so no case sees another's state.
        Registry(c.store).RegSetString(c.root, c.key, c.value_name, c.value, dialogs);
        ASSERT_EQ(dialogs.boxes.size(), 1u) << c.name;
        EXPECT_EQ(dialogs.boxes[0].text, c.message) << c.name;
        EXPECT_EQ(dialogs.boxes[0].icon, Icon::None) << c.name;
        EXPECT_EQ(dialogs.boxes[0].buttons, Buttons::Ok) << c.name;
    }
}

// KVCONFIG_REGISTRY wins over XDG_CONFIG_HOME. Unset, the path is
// XDG_CONFIG_HOME/kvconfig/registry.ini with a trailing slash not doubled. An empty or relative
// XDG_CONFIG_HOME falls back to HOME/.config, and the loop's empty KVCONFIG_REGISTRY counts as
// unset.
TEST(Registry, DefaultStorePathComesFromTheEnvironment) {
    TempDir dir;
    {
        ScopedEnv reg("KVCONFIG_REGISTRY", dir / "own.ini");
        ScopedEnv xdg("XDG_CONFIG_HOME", dir / "xdg");
        EXPECT_EQ(Registry::DefaultStorePath(), dir / "own.ini");
    }
    {
        ScopedEnv reg("KVCONFIG_REGISTRY", std::nullopt);
        ScopedEnv xdg("XDG_CONFIG_HOME", dir / "xdg/");
        EXPECT_EQ(Registry::DefaultStorePath(), dir / "xdg/kvconfig/registry.ini");
    }
    for (const char* unusable_xdg : {"", "relative/config"}) {
        ScopedEnv reg("KVCONFIG_REGISTRY", "");
        ScopedEnv xdg("XDG_CONFIG_HOME", unusable_xdg);
        ScopedEnv home("HOME", dir / "home");
        EXPECT_EQ(Registry::DefaultStorePath(), dir / "home/.config/kvconfig/registry.ini");
    }
}

TEST(Registry, AStoreOverTheSizeLimitIsNeitherReadNorReplaced) {
    TempDir dir;
    const std::string store = dir / "registry.ini";
    RecordingDialogs dialogs;
    Registry(store).RegSetString(kHkeyLocalMachine, kKey, "DataSheet", ".xls", dialogs);
    // Growing the valid store to one byte past the limit; the read must then give empty text, and
    // the write must report Create Key while leaving the size unchanged.
    std::filesystem::resize_file(store, kMaxIniFileBytes + 1);  // sparse
    Registry registry(store);
    EXPECT_EQ(registry.RegGetString(kHkeyLocalMachine, kKey, "DataSheet"), "");
    registry.RegSetString(kHkeyLocalMachine, kKey, "DataSheet", ".sxc", dialogs);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "Error in Registery Create Key Macro.");
    EXPECT_EQ(std::filesystem::file_size(store), kMaxIniFileBytes + 1);
}

}  // namespace
}  // namespace kv
