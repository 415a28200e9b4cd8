/*
 * Exercises the catalogue search against temporary folders. The fixture creates a bin folder and
 * the three library folders of PG5 version 21. Put writes scrambled files, Search runs the whole
 * search, and BaseNames lists the kept entries in catalogue order. The tests pin the exact report
 * text, the folder order, which files qualify, the 32-entry cap, and the handling of unreadable
 * and damaged files.
 */
#include "application/catalogue.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "application/scrambling.h"
#include "environment/paths.h"
#include "environment/recording_dialogs.h"
#include "environment/test_support.h"

namespace kv {
namespace {

using testing::TempDir;

// Scrambles each '\n'-separated line with its own index and joins the lines with CR LF. A trailing
// newline adds no empty line, so "a\nb\n" gives two lines.
std::string Scramble(const std::string& plain_lines) {
    std::string out;
    long long n = 0;
    std::size_t i = 0;
    while (i < plain_lines.size()) {
        std::size_t j = plain_lines.find('\n', i);
        if (j == std::string::npos)
            j = plain_lines.size();
        out += ScrambleLine(plain_lines.substr(i, j - i), n++) + "\r\n";
        i = j + 1;
    }
    return out;
}

std::string App(const std::string& name, const std::string& more = "") {
    // This is the smallest content that qualifies: the section header, an AppName and a
    // MinConfVers.
    return "[TARVEL_Configurator]\nAppName=" + name + "\nMinConfVers=3.0.000\n" + more;
}

class CatalogueTest : public ::testing::Test {
  protected:
    CatalogueTest() {
        program.program_directory = dir.MakeDir("bin") + kNativeSeparator;
        // Version 21 is the PG5 version whose three folders the fixture fills in the table.
        program.pg5_version = 21;
        pg5.entries[21].application = dir.MakeDir("libs/App");
        pg5.entries[21].standard = dir.MakeDir("libs/Std");
        pg5.entries[21].user = dir.MakeDir("libs/Usr");
    }
    void Put(const std::string& name, const std::string& plain) {
        dir.Write(name, Scramble(plain));
    }
    void Search() { SearchApplicationFiles(catalogue, pg5, program, dialogs); }
    std::vector<std::string> BaseNames() const {
        std::vector<std::string> names;
        for (int i = 1; i <= catalogue.count; ++i)
            names.push_back(catalogue.entries[i].file_base_name);
        return names;
    }

    TempDir dir;
    RecordingDialogs dialogs;
    ProgramValues program;
    Pg5DirectoryTable pg5;
    ApplicationCatalogue catalogue;
};

TEST_F(CatalogueTest, ReportOfASearch) {
    Put("libs/App/plant.ravo", App("Plant"));
    // other.txt lacks the extension, so the Std scan shows no Test line. empty.ravo has no
    // section, so it is tested and reported OK but not counted.
    Put("libs/Std/other.txt", App("Ignored"));
    Put("libs/Usr/empty.ravo", "[Other]\nAppName=x\n");
    // The text already in the report must survive, since the search only appends to it.
    catalogue.report = "before\r\n";
    Search();
    const std::string a = dir / "libs/App/";
    const std::string u = dir / "libs/Usr/";
    EXPECT_EQ(catalogue.report,
              "before\r\n"
              "\r\nSearch RAVO Files in the VERavudirozudu Directory ...\r\n"
              "Scan Directory : '" +
                  dir / "bin/" +
                  "'\r\n"
                  "\r\nSearch RAVO Files in the PG5 21 Directory ...\r\n"
                  "Scan Directory : '" +
                  a +
                  "'\r\n"
                  " - Test File '" +
                  a +
                  "plant.ravo' -> OK\r\n"
                  "Scan Directory : '" +
                  dir / "libs/Std/" +
                  "'\r\n"
                  "Scan Directory : '" +
                  u +
                  "'\r\n"
                  " - Test File '" +
                  u +
                  "empty.ravo' -> OK\r\n"
                  "\r\n1 RAVO File(s)");
    ASSERT_EQ(catalogue.count, 1);
    const CatalogueEntry& e = catalogue.entries[1];
    EXPECT_EQ(e.app_name, "Plant");
    EXPECT_EQ(e.min_version, "3.0.000");
    EXPECT_EQ(e.file_base_name, "plant");
    EXPECT_EQ(e.file_path, a + "plant.ravo");
    EXPECT_EQ(e.info_file_path, "");
    // A successful search opens no dialog.
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(CatalogueTest, NoPg5FoldersGivesOnlyTheProgramFolder) {
    // PG5 version 0 has no folders here, so the expected report has no PG5 heading at all.
    program.pg5_version = 0;
    Put("bin/own.ravo", App("Own"));
    Search();
    EXPECT_EQ(catalogue.report.find("Search RAVO Files in the PG5"), std::string::npos);
    EXPECT_EQ(BaseNames(), std::vector<std::string>{"own"});
    EXPECT_TRUE(catalogue.report.ends_with("\r\n1 RAVO File(s)"));
}

// Folder names beyond ASCII reach the system as what they are (wide names on
// Windows, not the ANSI code page's guess).
TEST_F(CatalogueTest, FoldersWithNonAsciiNames) {
    const std::string folder = "Projekt \u00dcberlauf/\u8a2d\u5b9a";
    program.program_directory = dir.MakeDir(folder + "/bin") + kNativeSeparator;
    pg5.entries[21].application = dir.MakeDir(folder + "/App");
    Put(folder + "/bin/own.ravo", App("Own"));
    Put(folder + "/App/plant.ravo", App("Plant"));
    Search();
    // The program folder is scanned before the PG5 App folder, so "own" comes first and "plant"
    // takes slot 2.
    EXPECT_EQ(BaseNames(), (std::vector<std::string>{"own", "plant"}));
    EXPECT_EQ(catalogue.entries[2].file_path, dir / (folder + "/App/plant.ravo"));
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(CatalogueTest, EmptyEverywhereGivesZero) {
    program.program_directory.clear();
    pg5 = Pg5DirectoryTable{};
    Search();
    // No folder is known, so there are no Scan lines, only the headings and the count.
    EXPECT_EQ(catalogue.report,
              "\r\nSearch RAVO Files in the VERavudirozudu Directory ...\r\n\r\n0 RAVO File(s)");
    EXPECT_EQ(catalogue.count, 0);
}

TEST_F(CatalogueTest, ProgramFolderAndItsShareFolderComeFirst) {
    Put("bin/plant.ravo", App("Own plant"));
    Put("share/kvconfig/shared.ravo", App("Shared"));
    Put("libs/App/plant.ravo", App("PG5 plant"));
    Search();
    // Duplicate base names are kept. The own folder comes first, then share/kvconfig, then the PG5
    // folders.
    EXPECT_EQ(BaseNames(), (std::vector<std::string>{"plant", "shared", "plant"}));
    // Find ignores case and returns the first match, which is the program folder's copy.
    EXPECT_EQ(catalogue.Find("PLANT"), 1);
    EXPECT_EQ(catalogue.entries[1].app_name, "Own plant");
    EXPECT_NE(catalogue.report.find("Scan Directory : '" + dir / "share/kvconfig/'"),
              std::string::npos);
    EXPECT_EQ(catalogue.Find("missing"), 0);
}

TEST_F(CatalogueTest, WhichFilesQualify) {
    Put("libs/App/b.ravo", App("B"));
    Put("libs/App/A.RAVO", App("A"));
    Put("libs/App/c.ravo.txt", App("C"));
    Put("libs/App/.ravo", App("Dot"));
    dir.MakeDir("libs/App/folder.ravo");
    Put("libs/App/d.ravo", "AppName=outside\n[TARVEL_Configurator]\n");
    Put("libs/App/e.ravo", "[TARVEL_Configurator2]\nAppName=E\n");
    Put("libs/App/f.ravo", "[TARVEL_Configurator]\nHelpFile=f.pdf\nAppName=F\n");
    Put("libs/App/g.ravo",
        "[TARVEL_Configurator]\nAppName= Pump\nHelpFile=doc\\g.pdf\nAppName=late\n");
    Put("libs/App/h.ravo", "[TARVEL_Configurator]\nAppName=H\nHelpFile=\nAppName=late\n");
    Put("libs/App/i.ravo", "[tarvel_configurator]\nappname=I\n[Other]\nMinConfVers=1.0.0\n");
    Put("libs/App/j.ravo", "[TARVEL_Configurator]\nAppName =J\n");
    Search();
    // These are the only files that qualify. c.ravo.txt and .ravo fail the name check, and
    // folder.ravo is a directory. d puts AppName before the section, f has HelpFile before
    // AppName, and j has "AppName " as its key. Sorting puts "A" before "b", so g is entry 4, h is
    // entry 5 and i is entry 6.
    EXPECT_EQ(BaseNames(), (std::vector<std::string>{"A", "b", "e", "g", "h", "i"}));
    const std::string a = dir / "libs/App/";
    EXPECT_EQ(catalogue.entries[4].app_name, " Pump");
    // The backslash in HelpFile becomes the native separator under the file's own folder, and the
    // later AppName=late is never read.
    EXPECT_EQ(catalogue.entries[4].info_file_path, a + NativePath("doc/g.pdf"));
    EXPECT_EQ(catalogue.entries[5].app_name, "H");
    EXPECT_EQ(catalogue.entries[5].info_file_path, "");
    // The section, once found, lasts to the end of the file.
    EXPECT_EQ(catalogue.entries[6].min_version, "1.0.0");
    // f is refused but still reported OK.
    EXPECT_NE(catalogue.report.find(" - Test File '" + a + "f.ravo' -> OK\r\n"), std::string::npos);
}

TEST_F(CatalogueTest, ARefusedFileLeavesNothingInTheSlot) {
    Put("libs/App/a.ravo", "[TARVEL_Configurator]\nMinConfVers=9.9.999\n");
    Put("libs/App/b.ravo", "[TARVEL_Configurator]\nAppName=B\n");
    Search();
    ASSERT_EQ(catalogue.count, 1);
    EXPECT_EQ(catalogue.entries[1].file_base_name, "b");
    // b reuses slot 1 after a is refused, and the version from a has been cleared.
    EXPECT_EQ(catalogue.entries[1].min_version, "");
}

TEST_F(CatalogueTest, AtMost32Entries) {
    // This makes 33 files, app00 to app32. Only app00 to app31 fit into the 32 slots.
    for (int i = 0; i < 33; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "libs/App/app%02d.ravo", i);
        Put(name, App("App " + std::to_string(i)));
    }
    Put("libs/Std/std.ravo", App("Std"));
    Search();
    EXPECT_EQ(catalogue.count, 32);
    EXPECT_EQ(catalogue.entries[32].file_base_name, "app31");
    EXPECT_EQ(catalogue.report.find("app32.ravo"), std::string::npos);
    EXPECT_EQ(catalogue.report.find("std.ravo"), std::string::npos);
    // The Std folder is still announced, but std.ravo is never tested.
    EXPECT_NE(catalogue.report.find("Scan Directory : '" + dir / "libs/Std/'"), std::string::npos);
    EXPECT_TRUE(catalogue.report.ends_with("\r\n32 RAVO File(s)"));
}

#if !defined(_WIN32)
// File permissions as POSIX has them.
TEST_F(CatalogueTest, UnreadableFileIsReported) {
    // Root ignores file permissions, so the file could still be opened.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not apply to root";
    Put("libs/App/locked.ravo", App("Locked"));
    ::chmod((dir / "libs/App/locked.ravo").c_str(), 0);
    Search();
    EXPECT_EQ(catalogue.count, 0);
    // The error line directly follows the scan line, with no " - Test File" prefix.
    EXPECT_NE(catalogue.report.find("Scan Directory : '" + dir / "libs/App/" +
                                    "'\r\n- > Error : Cannot Open the File !\r\n"),
              std::string::npos);
}
#endif

TEST_F(CatalogueTest, DamagedFilesAreNotCatalogued) {
    std::string noise;
    // These are arbitrary bytes that were never scrambled.
    for (int i = 0; i < 100000; ++i)
        noise.push_back(static_cast<char>((i * 7919) & 0xFF));
    dir.Write("libs/App/noise.ravo", noise);
    // This file holds plain text that was not scrambled, so unscrambling does not yield the
    // section.
    dir.Write("libs/App/plain.ravo", "[TARVEL_Configurator]\r\nAppName=Plain\r\n");
    dir.Write("libs/App/long.ravo",
              Scramble("[TARVEL_Configurator]\n" + std::string(200000, 'x') + "\n"));
    Search();
    // None of the three damaged files may enter the catalogue.
    EXPECT_EQ(catalogue.count, 0);
}

}  // namespace
}  // namespace kv
