/*
 * Each case gets a fresh registry store file in a temporary folder. LoadOfficeSettings cases check
 * the extension, use_openoffice, that no dialog appeared, and either that DataSheet was written as
 * ".xls" or that the store file is byte for byte unchanged. DetectOpenOffice cases use a probe
 * with no folders so only registry keys decide; the LibreOffice cases build executable and plain
 * soffice files and a folder named soffice.
 */
#include "workbook/office_detection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "environment/recording_dialogs.h"
#include "environment/test_support.h"

namespace kv {
namespace {

using testing::ReadFile;
using testing::TempDir;

// The program key's section header in the store's text form, with the CRLF line ends every case
// store uses.
constexpr const char* kSection = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvel\\KVConfig]\r\n";

// "2x" gives its leading 2, "0.5" rounds half to even to 0, 99999 overflows std::int16_t and
// leaves the default 0, and a typed "dword:1" value reads empty, so ".xls" is written.
TEST(LoadOfficeSettings, ReadsTheRememberedChoice) {
#if defined(_WIN32)
    GTEST_SKIP() << "the registry store file is the Linux form (registry_win_test covers Windows)";
#endif
    struct Case {
        const char* name;
        std::string store;  // empty: no store file
        std::string extension;
        std::int16_t use_openoffice;
        bool data_sheet_written;
    } cases[] = {
        {"no store", "", ".xls", 0, true},
        {"no values", std::string(kSection), ".xls", 0, true},
        {"empty DataSheet", std::string(kSection) + "DataSheet=\r\nOpenOffice=1\r\n", ".xls", 1,
         true},
        {"both set", std::string(kSection) + "DataSheet=.sxc\r\nOpenOffice=1\r\n", ".sxc", 1,
         false},
        {"value kept as it is", std::string(kSection) + "DataSheet=.XLS\r\n", ".XLS", 0, false},
        {"leading number", std::string(kSection) + "DataSheet=.xls\r\nOpenOffice=2x\r\n", ".xls", 2,
         false},
        {"not a number", std::string(kSection) + "DataSheet=.xls\r\nOpenOffice=yes\r\n", ".xls", 0,
         false},
        {"rounded half to even", std::string(kSection) + "DataSheet=.xls\r\nOpenOffice=0.5\r\n",
         ".xls", 0, false},
        {"too large: left as it was",
         std::string(kSection) + "DataSheet=.xls\r\nOpenOffice=99999\r\n", ".xls", 0, false},
        {"another type reads empty", std::string(kSection) + "DataSheet=dword:1\r\n", ".xls", 0,
         true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string store = dir / "registry.ini";
        if (!c.store.empty())
            dir.Write("registry.ini", c.store);
        Registry registry(store);
        ProgramValues values;
        // Preset to "?" so a case that never sets the extension would show.
        values.expected_extension = "?";
        RecordingDialogs dialogs;
        LoadOfficeSettings(values, registry, dialogs);
        EXPECT_EQ(values.expected_extension, c.extension) << c.name;
        EXPECT_EQ(values.use_openoffice, c.use_openoffice) << c.name;
        EXPECT_TRUE(dialogs.boxes.empty()) << c.name;
        if (c.data_sheet_written) {
            EXPECT_EQ(registry.RegGetString(kHkeyLocalMachine, kProgramKey, "DataSheet"), ".xls")
                << c.name;
        } else {
            EXPECT_EQ(ReadFile(store), c.store) << c.name;
        }
    }
}

TEST(LoadOfficeSettings, AStoreThatCannotBeWrittenKeepsTheChoiceInMemory) {
#if defined(_WIN32)
    GTEST_SKIP() << "the registry store file is the Linux form (registry_win_test covers Windows)";
#endif
    TempDir dir;
    dir.Write("file", "");
    // The store path runs through the regular file "file" as if it were a folder, so the key
    // cannot be created.
    Registry registry(dir / "file/registry.ini");
    ProgramValues values;
    RecordingDialogs dialogs;
    LoadOfficeSettings(values, registry, dialogs);
    EXPECT_EQ(values.expected_extension, ".xls");
    // Exactly one error box, while ".xls" is still kept in memory.
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"Error in Registery Create Key Macro."});
}

// No PATH folders and no fixed locations, so FindSoffice always returns empty.
OfficeProbe NoLibreOffice() {
    return OfficeProbe{"", {}};
}

// Versions outside the probed ranges, the wrong root, an empty Path and a named value in place of
// the default "@" value must all read as not found.
TEST(DetectOpenOffice, FindsRegisteredInstallations) {
#if defined(_WIN32)
    GTEST_SKIP() << "the registry store file is the Linux form (registry_win_test covers Windows)";
#endif
    const std::string hklm = "HKEY_LOCAL_MACHINE\\SOFTWARE\\";
    const std::string hkcu = "HKEY_CURRENT_USER\\SOFTWARE\\";
    struct Case {
        const char* name;
        std::string store;
        bool found;
    } cases[] = {
        {"nothing", "", false},
        {"3.0 path", "[" + hklm + "OpenOffice.org\\OpenOffice.org\\3.0]\r\nPath=C:\\oo\r\n", true},
        {"2.4 path", "[" + hklm + "OpenOffice.org\\OpenOffice.org\\2.4]\r\nPath=C:\\oo\r\n", true},
        {"2.4 key without a path", "[" + hklm + "OpenOffice.org\\OpenOffice.org\\2.4]\r\n", false},
        {"2.4 empty path", "[" + hklm + "OpenOffice.org\\OpenOffice.org\\2.4]\r\nPath=\r\n", false},
        {"4.1 is not looked for",
         "[" + hklm + "OpenOffice.org\\OpenOffice.org\\4.1]\r\nPath=C:\\oo\r\n", false},
        {"2.10 is not looked for",
         "[" + hklm + "OpenOffice.org\\OpenOffice.org\\2.10]\r\nPath=C:\\oo\r\n", false},
        {"1.1.5 edit command",
         "[" + hkcu +
             "Classes\\Applications\\OpenOffice.org 1.1.5\\shell\\edit\\command]\r\n@=\"C:\\oo\\"
             "soffice.exe\" -o \"%1\"\r\n",
         true},
        {"1.1.0 is not looked for",
         "[" + hkcu +
             "Classes\\Applications\\OpenOffice.org 1.1.0\\shell\\edit\\command]\r\n@=soffice\r\n",
         false},
        {"1.1.5 under the wrong root",
         "[" + hklm +
             "Classes\\Applications\\OpenOffice.org 1.1.5\\shell\\edit\\command]\r\n@=soffice\r\n",
         false},
        {"soffice.exe edit command",
         "[" + hklm + "Classes\\Applications\\soffice.exe\\shell\\edit\\command]\r\n@=soffice\r\n",
         true},
        {"a named value is not the default value",
         "[" + hklm +
             "Classes\\Applications\\soffice.exe\\shell\\edit\\command]\r\nPath=soffice\r\n",
         false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // An empty store string means no store file at all.
        Registry registry(c.store.empty() ? dir / "none.ini" : dir.Write("registry.ini", c.store));
        ProgramValues values;
        // Preset to the opposite of the expected result, so each check proves the function wrote
        // the value.
        values.openoffice_available = !c.found;
        DetectOpenOffice(values, registry, NoLibreOffice());
        EXPECT_EQ(values.openoffice_available, c.found) << c.name;
    }
}

// In "on PATH" the other folder's soffice is not executable; bin already ends in "/", so no second
// slash is added and the found path equals the written one.
TEST(DetectOpenOffice, FindsLibreOfficeOnThisMachine) {
#if defined(_WIN32)
    GTEST_SKIP() << "the search along PATH for an executable soffice is the Linux form";
#else
    TempDir dir;
    const std::string bin = dir.MakeDir("bin");
    const std::string other = dir.MakeDir("other");
    const std::string soffice = dir.Write("bin/soffice", "#!/bin/sh\n");
    ::chmod(soffice.c_str(), 0755);
    const std::string plain = dir.Write("other/soffice", "not a program");
    ::chmod(plain.c_str(), 0644);
    dir.MakeDir("folder/soffice");
    const std::string fixed = dir.Write("lib/program/soffice", "#!/bin/sh\n");
    ::chmod(fixed.c_str(), 0755);
    struct Case {
        const char* name;
        OfficeProbe probe;
        std::string found;
    } cases[] = {
        {"on PATH", {other + ":" + bin + "/", {}}, soffice},
        {"not executable", {other, {}}, ""},
        {"a folder of that name", {dir / "folder", {}}, ""},
        {"empty PATH entries ignored", {"::", {}}, ""},
        {"fixed location", {other, {dir / "none", fixed}}, fixed},
        {"nowhere", {"", {dir / "none"}}, ""},
    };
    Registry registry(dir / "none.ini");
    for (const auto& c : cases) {
        EXPECT_EQ(FindSoffice(c.probe), c.found) << c.name;
        ProgramValues values;
        DetectOpenOffice(values, registry, c.probe);
        EXPECT_EQ(values.openoffice_available, !c.found.empty()) << c.name;
    }
#endif
}

}  // namespace
}  // namespace kv
