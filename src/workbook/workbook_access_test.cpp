/*
 * Tests WorkbookAccess against an in-memory grid, fixture workbook files and temporary files.
 * RecordingDialogs captures every message box, so the tests can check each box's text, icon, title
 * and how many boxes appear. Launchers are replaced by lambdas that record or fail their calls.
 * Tests that need soffice change what they expect when FindOffice finds none.
 */
#include "workbook/workbook_access.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "environment/paths.h"
#include "environment/recording_dialogs.h"
#include "environment/test_support.h"
#include "workbook/workbook_test_support.h"

namespace kv {
namespace {

// "Data" and "DATA" differ only in case, which makes FindSheet's first-match rule visible. Texts
// at (3,5) and (5,3) show the line/position swap, and the padded text shows trimming. The boolean
// and the number with shown text "2.50" separate the two cell-text rules.
Workbook Grid() {
    Workbook wb;
    wb.sheets.emplace_back("Other");
    wb.sheets.emplace_back("Data");
    wb.sheets.emplace_back("DATA");
    Sheet& data = wb.sheets[1];
    data.SetText(3, 5, "row 3 column 5");
    data.SetText(5, 3, "row 5 column 3");
    data.SetText(1, 1, "  padded  ");
    data.SetNumber(2, 1, 0.5);
    Cell b;
    b.kind = CellKind::Boolean;
    b.number = 1;
    data.Set(2, 2, b);
    Cell shown;
    shown.kind = CellKind::Number;
    shown.number = 2.5;
    shown.shown = "2.50";
    shown.has_shown = true;
    data.Set(2, 3, shown);
    wb.sheets[2].SetText(1, 1, "second DATA sheet");
    return wb;
}

CellTextRule RuleOf(int oo) {
    return oo != 0 ? CellTextRule::OpenOffice : CellTextRule::Excel;
}

// dialogs is declared before access, so it is built first; access keeps a reference to it.
struct Fixture {
    explicit Fixture(std::string path = {}, CellTextRule rule = CellTextRule::Excel)
        : access(dialogs, std::move(path), rule) {}
    RecordingDialogs dialogs;
    WorkbookAccess access;
};

TEST(WorkbookAccess, ReadCellMapsLineAndPositionToRowAndColumn) {
    Fixture f;
    f.access.Attach(Grid());
    ASSERT_TRUE(f.access.FindSheet("data"));
    // A new WorkbookAccess treats lines as rows.
    EXPECT_EQ(f.access.ReadCell(3, 5, false), "row 3 column 5") << "lines are rows at first";
    f.access.SetLinesAreRows(false);
    EXPECT_EQ(f.access.ReadCell(3, 5, false), "row 5 column 3");
    f.access.SetLinesAreRows(true);
    EXPECT_EQ(f.access.ReadCell(3, 5, false), "row 3 column 5");
}

TEST(WorkbookAccess, ReadCellTrimsAndIsEmptyOutside) {
    Fixture f;
    f.access.Attach(Grid());
    EXPECT_EQ(f.access.ReadCell(1, 1, false), "") << "no current sheet yet";
    ASSERT_TRUE(f.access.FindSheet("Data"));
    EXPECT_EQ(f.access.ReadCell(1, 1, false), "  padded  ");
    EXPECT_EQ(f.access.ReadCell(1, 1, true), "padded");
    // Zero and negative indexes, a cell far past the data, and a column past the row's width all
    // read as empty.
    for (auto [line, position] : {std::pair{0, 1}, {1, 0}, {-1, -1}, {32767, 32767}, {1, 999}}) {
        EXPECT_EQ(f.access.ReadCell(line, position, true), "") << line << "," << position;
    }
    f.access.CloseWorkbook();
    EXPECT_EQ(f.access.ReadCell(1, 1, false), "");
    // With no workbook open, FindSheet has nothing to search.
    EXPECT_FALSE(f.access.FindSheet("Data"));
}

TEST(WorkbookAccess, ReadCellFollowsTheCellTextRule) {
    Fixture f;
    f.access.Attach(Grid());
    ASSERT_TRUE(f.access.FindSheet("Data"));
    // Excel rule: general number format, "True" for a boolean, and the stored number rather than
    // the shown text. OpenOffice rule: "TRUE" and the shown "2.50".
    EXPECT_EQ(f.access.ReadCell(2, 1, false), "0.5");
    EXPECT_EQ(f.access.ReadCell(2, 2, false), "True");
    EXPECT_EQ(f.access.ReadCell(2, 3, false), "2.5");
    Fixture oo("", CellTextRule::OpenOffice);
    oo.access.Attach(Grid());
    ASSERT_TRUE(oo.access.FindSheet("Data"));
    EXPECT_EQ(oo.access.ReadCell(2, 2, false), "TRUE");
    EXPECT_EQ(oo.access.ReadCell(2, 3, false), "2.50");
}

TEST(WorkbookAccess, FindSheetTakesTheFirstMatchWithoutRegardToCase) {
    Fixture f;
    f.access.Attach(Grid());
    ASSERT_TRUE(f.access.FindSheet("DATA"));
    // "DATA" matched "Data", the second sheet, before the third; otherwise this read would be
    // empty.
    EXPECT_EQ(f.access.ReadCell(3, 5, false), "row 3 column 5");
    EXPECT_FALSE(f.access.FindSheet("Missing"));
    EXPECT_FALSE(f.access.FindSheet(""));
    // A failed search leaves the current sheet as it was.
    EXPECT_EQ(f.access.ReadCell(3, 5, false), "row 3 column 5");
}

TEST(WorkbookAccess, OpenWorkbookReadsTheFixtures) {
    // Every fixture opens under both rules with no message. Its global sheet uses either separator
    // and has "Version" in A1.
    for (const char* name : {"lo_biff8.xls", "lo.ods", "ooo1.sxc", "writeexcel.xls"}) {
        for (int oo : {0, 1}) {
            Fixture f(testing::FixturePath(name), RuleOf(oo));
            ASSERT_TRUE(f.access.OpenWorkbook()) << name;
            EXPECT_TRUE(f.dialogs.boxes.empty());
            EXPECT_TRUE(f.access.is_open());
            EXPECT_TRUE(f.access.FindSheet("kvc_global") || f.access.FindSheet("kvc-global"));
            EXPECT_EQ(f.access.ReadCell(1, 1, true), "Version") << name;
            f.access.CloseWorkbook();
            EXPECT_FALSE(f.access.is_open());
        }
    }
}

TEST(WorkbookAccess, ReleaseWorkbookHandsOverAndCloses) {
    Fixture f;
    // With nothing open, the release yields null.
    EXPECT_EQ(f.access.ReleaseWorkbook(), nullptr);
    f.access.Attach(Grid());
    ASSERT_TRUE(f.access.FindSheet("Data"));
    std::unique_ptr<Workbook> wb = f.access.ReleaseWorkbook();
    ASSERT_NE(wb, nullptr);
    EXPECT_EQ(wb->sheets.size(), 3u);
    EXPECT_FALSE(f.access.is_open());
    // No current sheet is left pointing into the released workbook.
    EXPECT_EQ(f.access.ReadCell(3, 5, false), "");
    EXPECT_FALSE(f.access.FindSheet("Data"));
}

TEST(WorkbookAccess, WindowsSeparatorsInThePath) {
    kv::testing::TempDir dir;
    std::filesystem::copy_file(testing::FixturePath("ooo1.sxc"), dir / "Plant A.sxc");
    // The file name follows a backslash, and OpenWorkbook must still find the file.
    Fixture f(dir.path() + "\\Plant A.sxc");
    EXPECT_TRUE(f.access.OpenWorkbook());
}

TEST(WorkbookAccess, OpenWorkbookFailureMessages) {
    kv::testing::TempDir dir;
    // The same name in two forms: as stored on disk, and as the messages show it through
    // PathToText.
    const std::string path = dir / "Anlage \xC3\xA4.xls";                        // UTF-8 on disk
    const std::string text = kNativeSeparator + std::string("Anlage \xE4.xls");  // Windows-1252
    {
        // OpenOffice choice: exactly one box, with the path only, no icon, an empty title and an
        // OK button.
        Fixture f(path, CellTextRule::OpenOffice);
        EXPECT_FALSE(f.access.OpenWorkbook());
        ASSERT_EQ(f.dialogs.boxes.size(), 1u);
        const auto& box = f.dialogs.boxes[0];
        EXPECT_EQ(box.text, "OpenOffice Error, cannot open the data file : \r" +
                                PathToText(dir.path()) + text);
        EXPECT_EQ(box.icon, Icon::None);
        EXPECT_EQ(box.title, "");
        EXPECT_EQ(box.buttons, Buttons::Ok);
        EXPECT_FALSE(f.access.is_open());
    }
    {
        // Excel choice: the loader's description with an exclamation icon comes first, then the
        // path box without one. last_error keeps the description.
        Fixture f(path, CellTextRule::Excel);
        EXPECT_FALSE(f.access.OpenWorkbook());
        ASSERT_EQ(f.dialogs.boxes.size(), 2u);
        EXPECT_EQ(f.dialogs.boxes[0].text, "GetExcelApplication Error : File not found");
        EXPECT_EQ(f.dialogs.boxes[0].icon, Icon::Exclamation);
        EXPECT_EQ(f.dialogs.boxes[0].title, "");
        EXPECT_EQ(f.dialogs.boxes[1].text,
                  "Excel Error, cannot open the data file : \r" + PathToText(dir.path()) + text);
        EXPECT_EQ(f.dialogs.boxes[1].icon, Icon::None);
        EXPECT_EQ(f.access.last_error(), "File not found");
    }
    {
        // A damaged file: the reader's description, and no half-loaded workbook.
        Fixture f(dir.Write("bad.xls", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 not more"));
        f.access.Attach(Grid());
        EXPECT_FALSE(f.access.OpenWorkbook());
        EXPECT_FALSE(f.access.is_open());
        ASSERT_EQ(f.dialogs.boxes.size(), 2u);
        EXPECT_EQ(f.dialogs.boxes[0].text, "GetExcelApplication Error : Invalid file format");
    }
}

struct Launched {
    std::string program, path;
};

TEST(WorkbookAccess, EditWorkbookStartsTheChosenProgram) {
    kv::testing::TempDir dir;
    const std::string path = dir.Write("Plant.xls", "x");
    for (int oo : {0, 1}) {
        Fixture f(path, RuleOf(oo));
        std::vector<Launched> launched;
        f.access.SetLauncher([&](const std::string& program, const std::string& p) {
            launched.push_back({program, p});
            // 42 is above 32, so the launch counts as a success and no box appears.
            return 42;
        });
        f.access.EditWorkbook();
        // OpenOffice choice with no soffice found: only the not-supported message, and nothing is
        // launched.
        if (oo == 1 && WorkbookAccess::FindOffice().empty()) {
            ASSERT_EQ(f.dialogs.Texts(),
                      std::vector<std::string>{"OpenOffice Service Manager not supported."});
            continue;
        }
        ASSERT_EQ(launched.size(), 1u);
        // The path reaches the launcher as given.
        EXPECT_EQ(launched[0].program, oo == 0 ? "xdg-open" : WorkbookAccess::FindOffice());
        EXPECT_EQ(launched[0].path, path);
        EXPECT_TRUE(f.dialogs.boxes.empty());
    }
}

TEST(WorkbookAccess, EditWorkbookFailures) {
    int launches = 0;
    auto failing = [&](const std::string&, const std::string&) {
        ++launches;
        // 2 is at most 32, so every launch through this lambda fails.
        return 2;
    };
    Fixture f("/nowhere/Plant.xls");
    f.access.SetLauncher(failing);
    f.access.SetNameCheck([] { return false; });
    f.access.EditWorkbook();
    EXPECT_EQ(launches, 0) << "a failed name check stops before anything starts";
    EXPECT_TRUE(f.dialogs.boxes.empty());

    f.access.SetNameCheck([] { return true; });
    f.access.EditWorkbook();
    ASSERT_EQ(f.dialogs.boxes.size(), 1u);
    // The Excel message names the path but no shell error.
    EXPECT_EQ(f.dialogs.boxes[0].text,
              "Excel is not installed or cannot open the file : \r/nowhere/Plant.xls");
    EXPECT_EQ(f.dialogs.boxes[0].icon, Icon::Exclamation);

    // The OpenOffice half needs a soffice to be found, or EditWorkbook would stop at the
    // not-supported message.
    if (WorkbookAccess::FindOffice().empty())
        return;
    Fixture oo("/nowhere/Plant.xls", CellTextRule::OpenOffice);
    oo.access.SetLauncher(failing);
    oo.access.EditWorkbook();
    ASSERT_EQ(oo.dialogs.boxes.size(), 1u);
    // The text ends with the shell error description for result 2.
    EXPECT_EQ(oo.dialogs.boxes[0].text,
              "OpenOffice Cannot open the file : \r/nowhere/Plant.xls\r\rFile not found");
    EXPECT_EQ(oo.dialogs.boxes[0].icon, Icon::Exclamation);
}

TEST(WorkbookAccess, FindOfficeLooksOnThePathFirst) {
#if defined(_WIN32)
    GTEST_SKIP() << "LibreOffice for editing is looked for on Linux only";
#endif
    kv::testing::TempDir dir;
    dir.Write("soffice", "#!/bin/sh\n");
    // A missing directory comes first on PATH, so the search must pass over it to reach the
    // temporary one.
    kv::testing::ScopedEnv path("PATH", "/nonexistent:" + dir.path());
    EXPECT_EQ(WorkbookAccess::FindOffice(), dir / "soffice");
}

TEST(GlobalSheetCells, WhichSheetEachRuleReads) {
    Workbook wb;
    // Both sheets match both rules' names without regard to case, and only their order and
    // separator differ.
    wb.sheets.emplace_back("kvc_global");
    wb.sheets.emplace_back("KVC-GLOBAL");
    wb.sheets[0].SetText(1, 1, "Version");
    wb.sheets[0].SetNumber(1, 2, 2.5);
    wb.sheets[0].SetText(2, 1, "FileName");
    wb.sheets[0].SetText(2, 2, "Boiler");
    wb.sheets[1].SetText(1, 1, "version");
    wb.sheets[1].SetText(1, 2, "7");
    wb.sheets[1].SetText(2, 2, "Other");

    GlobalSheetCells excel = ReadGlobalSheetCells(wb, CellTextRule::Excel);
    EXPECT_TRUE(excel.found);
    EXPECT_EQ(excel.sheet_name, "kvc_global");  // first in sheet order, either name
    EXPECT_EQ(excel.a1, "Version");
    EXPECT_EQ(excel.b1, "2.5");
    EXPECT_EQ(excel.b1_value, 2.5);
    EXPECT_EQ(excel.a2, "FileName");
    EXPECT_EQ(excel.b2, "Boiler");

    GlobalSheetCells oo = ReadGlobalSheetCells(wb, CellTextRule::OpenOffice);
    EXPECT_EQ(oo.sheet_name, "KVC-GLOBAL");  // "KVC-Global" before "KVC_Global"
    EXPECT_EQ(oo.b1, "7");
    // B1 of the OpenOffice choice's sheet holds the text "7", not a number.
    EXPECT_EQ(oo.b1_value, 0) << "a text has no numeric value";
    EXPECT_EQ(oo.b2, "Other");

    // An empty workbook has no global sheet, so `found` stays false.
    EXPECT_FALSE(ReadGlobalSheetCells(Workbook{}, CellTextRule::Excel).found);
}

}  // namespace
}  // namespace kv
