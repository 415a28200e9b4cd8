/*
 * Tests the PG5 folder discovery against a temporary tree. Environment variables point common
 * application data, common documents and the registry store at folders inside it. Each test writes
 * the settings files or registry entries it needs, runs the search, then checks the table, the
 * report text and any message boxes.
 */
#include "environment/pg5_discovery.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "environment/recording_dialogs.h"
#include "environment/test_support.h"

namespace kv {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// Counts matches that may overlap, since each search restarts one character after the last hit.
std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

class Pg5Test : public ::testing::Test {
  protected:
    // Members are built in declaration order, so dir exists before the environment guards and the
    // Registry use paths inside it. WINEPREFIX points at a folder that is never created.
    Pg5Test()
        : wine_("WINEPREFIX", dir / "no-wine"),
          appdata_("KVCONFIG_COMMON_APPDATA", dir.MakeDir("ProgramData")),
          documents_("KVCONFIG_COMMON_DOCUMENTS", dir.MakeDir("Users/Public/Documents")),
          registry_env_("KVCONFIG_REGISTRY", dir / "registry.ini"),
          registry(dir / "registry.ini") {}

    // With the documents folder at Users/Public/Documents and build 21265, the new-style file
    // lives in SAIA-Burgess/PG5_21 under the parent Users/Public.
    std::string NewIni(const std::string& libs) {
        return dir.Write("Users/Public/SAIA-Burgess/PG5_21/LocalDir/PG5Global.ini",
                         "[Global]\r\nLibsDir=" + libs + "\r\n");
    }
    std::string OldIni(const std::string& libs) {
        return dir.Write("ProgramData/SAIA-Burgess/PG5_20/PG5Global.ini",
                         "[Global]\r\nLibsDir=" + libs + "\r\n");
    }
    // Defaults to version 21 and build 21265, the highest build that still selects the
    // SAIA-Burgess folder.
    void Find(std::int32_t version = 21, const std::string& build = "21265") {
        FindPG5Directories(table, report, version, build, registry, dialogs);
    }

    TempDir dir;
    ScopedEnv wine_;
    ScopedEnv appdata_;
    ScopedEnv documents_;
    ScopedEnv registry_env_;
    Registry registry;
    RecordingDialogs dialogs;
    Pg5DirectoryTable table;
    std::string report;
};

TEST_F(Pg5Test, NoPg5AtAll) {
    Find();
    // The result is 19 and not 0, because every 1.x version raises highest_version even without
    // registry values.
    EXPECT_EQ(table.highest_version, 19);
    for (int v = kFirstPg5Version; v <= kLastPg5Version; ++v) {
        EXPECT_EQ(table.For(v).application, "") << v;
        EXPECT_EQ(table.For(v).standard, "") << v;
        EXPECT_EQ(table.For(v).user, "") << v;
    }
    const std::string new_ini = dir / "Users/Public/SAIA-Burgess/PG5_21/LocalDir/PG5Global.ini";
    const std::string old_ini = dir / "ProgramData/SAIA-Burgess/PG5_20/PG5Global.ini";
    std::string expected =
        "GetSpecialFolderLocation CSIDL_COMMON_DOCUMENTS : " + dir / "Users/Public/Documents" +
        "\r\n";
    // Only versions 20 to 29 write report lines; the 1.x versions read the registry silently.
    for (int v = 20; v <= 29; ++v) {
        expected += "No PG5 > 2.0.150 GlobalIni File : " + new_ini + "\r\n" +
                    "No PG5 < 2.0.150 GlobalIni File : " + old_ini + "\r\n" +
                    "No PG5 2.0 GlobalIni File !\r\n";
    }
    EXPECT_EQ(report, expected);
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(Pg5Test, NoSpecialFolders) {
    ScopedEnv a("KVCONFIG_COMMON_APPDATA", std::nullopt);
    ScopedEnv d("KVCONFIG_COMMON_DOCUMENTS", std::nullopt);
    Find();
    // With both variables unset the ini paths are empty, so the report shows them with nothing
    // after the colon.
    EXPECT_EQ(report.rfind("GetSpecialFolderLocation CSIDL_COMMON_DOCUMENTS : Empty response !\r\n"
                           "No PG5 > 2.0.150 GlobalIni File : \r\n"
                           "No PG5 < 2.0.150 GlobalIni File : \r\n"
                           "No PG5 2.0 GlobalIni File !\r\n",
                           0),
              0u);
    EXPECT_EQ(table.highest_version, 19);
}

TEST_F(Pg5Test, NewStyleFileWinsOverTheOldOne) {
    const std::string new_ini = NewIni("/pg5/new/Libs");
    const std::string old_ini = OldIni("/pg5/old/Libs");
    Find();
    EXPECT_EQ(table.highest_version, 29);
    for (int v = 20; v <= 29; ++v) {
        EXPECT_EQ(table.For(v).application, "/pg5/new/Libs/App");
        EXPECT_EQ(table.For(v).standard, "/pg5/new/Libs/Std");
        EXPECT_EQ(table.For(v).user, "/pg5/new/Libs/Usr");
    }
    const std::string once = "PG5 > 2.0.150 GlobalIni File Exists : " + new_ini + "\r\n" +
                             "PG5 < 2.0.150 GlobalIni File Exists : " + old_ini + "\r\n" +
                             "Read PG5 2.0 GlobalIni File : " + new_ini + "\r\n" +
                             " - [Global] LibsDir = /pg5/new/Libs\r\n";
    // One block of four lines is expected for each of the ten 2.x versions.
    EXPECT_EQ(Count(report, once), 10u);
}

TEST_F(Pg5Test, OnlyTheOldStyleFile) {
    const std::string old_ini = OldIni("/pg5/old/Libs/");
    Find();
    EXPECT_EQ(table.For(25).user, "/pg5/old/Libs/Usr");
    EXPECT_EQ(Count(report, "Read PG5 2.0 GlobalIni File : " + old_ini + "\r\n"), 10u);
}

TEST_F(Pg5Test, LibsDirForms) {
    // Backslashes and a trailing separator in LibsDir make no difference. The expected paths use
    // '/' as the native separator on this platform.
    const std::pair<std::string, std::string> cases[] = {
        {"/pg5/Libs", "/pg5/Libs/App"},
        {"/pg5/Libs/", "/pg5/Libs/App"},
        {"C:\\PG5\\Libs\\", "C:/PG5/Libs/App"},
        {"C:\\PG5\\Libs", "C:/PG5/Libs/App"},
    };
    for (const auto& [libs, app] : cases) {
        // The report is cleared by hand, while each search resets every table entry before filling
        // it.
        report.clear();
        NewIni(libs);
        Find();
        EXPECT_EQ(table.For(21).application, app) << libs;
    }
}

TEST_F(Pg5Test, EmptyLibsDir) {
    NewIni("");
    Find();
    EXPECT_EQ(Count(report, " - [Global] LibsDir is Empty !\r\n"), 10u);
    EXPECT_EQ(table.For(21).application, "");
    // An empty LibsDir leaves the 2.x entries unset, so only the 1.x versions count.
    EXPECT_EQ(table.highest_version, 19);
}

TEST_F(Pg5Test, Pg5OneFoldersComeFromTheRegistry) {
    dir.Write("registry.ini",
              "[HKEY_LOCAL_MACHINE\\Software\\SAIA-Burgess\\PG5\\1.5\\Global]\r\n"
              "StdLibDir=C:\\PG5\\Std\r\nAppLibDir=/pg5/app\r\nUsrLibDir=/pg5/usr\r\n");
    // An empty build text makes GetNewPg5GlobalIni give empty text without a message box.
    Find(15, "");
    EXPECT_EQ(table.For(15).standard, "C:/PG5/Std");
    EXPECT_EQ(table.For(15).application, "/pg5/app");
    EXPECT_EQ(table.For(15).user, "/pg5/usr");
    // Version 14 reads key 1.4, which the store lacks. Versions 12 and 30 fall outside the table
    // and get the shared empty entry.
    EXPECT_EQ(table.For(14).application, "");
    EXPECT_EQ(table.For(12).application, "");
    EXPECT_EQ(table.For(30).application, "");
}

TEST(GetNewPg5GlobalIni, DependsOnTheBuild) {
    TempDir dir;
    // The trailing separator of the documents folder is dropped before its parent is taken.
    ScopedEnv documents("KVCONFIG_COMMON_DOCUMENTS", dir / "Public/Documents/");
    const std::string p = dir / "Public/";
    const std::pair<std::string, std::string> cases[] = {
        {"21265", p + "SAIA-Burgess/PG5_21/LocalDir/PG5Global.ini"},
        {"20150", p + "SAIA-Burgess/PG5_21/LocalDir/PG5Global.ini"},
        {" 21266 ", p + "SBC/PG5_21/LocalDir/PG5Global.ini"},
        {"21999", p + "SBC/PG5_21/LocalDir/PG5Global.ini"},
        {"22000", p + "SBC/PG5 V2.2.0xx/LocalDir/PG5Global.ini"},
        {"22110", p + "SBC/PG5 V2.2.1xx/LocalDir/PG5Global.ini"},
        {"22999", p + "SBC/PG5 V2.2.9xx/LocalDir/PG5Global.ini"},
        {"", ""},
    };
    for (const auto& [build, path] : cases) {
        RecordingDialogs dialogs;
        EXPECT_EQ(GetNewPg5GlobalIni(21, build, dialogs), path) << build;
        EXPECT_TRUE(dialogs.boxes.empty());
    }
}

TEST(GetNewPg5GlobalIni, BuildThatIsNotANumber) {
    TempDir dir;
    ScopedEnv documents("KVCONFIG_COMMON_DOCUMENTS", dir / "Documents");
    // Each text fails the strict scan: only letters, a trailing letter, and an inner blank.
    for (const char* build : {"abc", "21265x", "2 1"}) {
        RecordingDialogs dialogs;
        EXPECT_EQ(GetNewPg5GlobalIni(21, build, dialogs), "") << build;
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].text, "getNewPG5GlobalIni Function Aborted : \r\nType mismatch");
        EXPECT_EQ(dialogs.boxes[0].icon, Icon::Information);
    }
}

TEST(GetOldPg5GlobalIni, BelowCommonApplicationData) {
    TempDir dir;
    ScopedEnv wine("WINEPREFIX", dir / "no-wine");
    {
        ScopedEnv appdata("KVCONFIG_COMMON_APPDATA", dir / "ProgramData");
        EXPECT_EQ(GetOldPg5GlobalIni(), dir / "ProgramData/SAIA-Burgess/PG5_20/PG5Global.ini");
    }
    // Without the variable the folder is unknown and no path is made.
    ScopedEnv appdata("KVCONFIG_COMMON_APPDATA", std::nullopt);
    EXPECT_EQ(GetOldPg5GlobalIni(), "");
}

}  // namespace
}  // namespace kv
