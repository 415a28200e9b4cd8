#include "workbook/xlsx_reader.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <map>
#include <sstream>
#include <tuple>

#include "environment/fault.h"
#include "environment/test_support.h"
#include "environment/text.h"
#include "workbook/workbook_reader.h"
#include "workbook/workbook_test_support.h"
#include "workbook/writer_test_support.h"

namespace kv {
namespace {

using testing::FixturePath;

Workbook MustLoad(const std::string& path) {
    Workbook wb;
    std::string description;
    EXPECT_TRUE(LoadWorkbook(path, wb, description)) << path << ": " << description;
    return wb;
}

std::string Unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char c = s[++i];
            out.push_back(c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c);
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

double HexFloat(std::string s) {
    bool negative = !s.empty() && s[0] == '-';
    if (negative)
        s.erase(0, 1);
    if (s.rfind("0x", 0) == 0)
        s.erase(0, 2);
    double v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::hex);
    return negative ? -v : v;
}

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t tab = line.find('\t', start);
        parts.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos)
            break;
        start = tab + 1;
    }
    return parts;
}

// Every cell of the fixture as our reader returns it equals what openpyxl
// reads: sheets in order (hidden ones too), kind, exact number, date marking,
// text as Windows-1252, cached formula results; and there is nothing more.
class XlsxAgainstOpenpyxl : public ::testing::TestWithParam<const char*> {};

TEST_P(XlsxAgainstOpenpyxl, EveryCellMatches) {
    int status = 0;
    testing::RunCommand("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null", &status);
    if (status != 0)
        GTEST_SKIP() << "python3-openpyxl is not installed";
    const std::string path = FixturePath(GetParam());
    const std::string dump = testing::RunCommand(
        "/usr/bin/python3 " + testing::ShellQuote(FixturePath("openpyxl_dump.py")) + " " +
            testing::ShellQuote(path) + " 2>/dev/null",
        &status);
    ASSERT_EQ(status, 0);
    Workbook wb = MustLoad(path);
    ASSERT_FALSE(wb.sheets.empty());

    std::istringstream lines(dump);
    std::string line;
    std::size_t sheets = 0, cells = 0;
    std::map<std::tuple<std::size_t, int, int>, bool> seen;
    while (std::getline(lines, line)) {
        auto f = SplitTabs(line);
        if (f[0] == "S") {
            ASSERT_LT(sheets, wb.sheets.size());
            EXPECT_EQ(wb.sheets[sheets].name(), Utf8ToCp1252(Unescape(f[2])));
            ++sheets;
            continue;
        }
        ASSERT_EQ(f.size(), 6u) << line;
        const std::size_t s = std::stoul(f[1]);
        const int row = std::stoi(f[2]), col = std::stoi(f[3]);
        ASSERT_LT(s, wb.sheets.size());
        const Cell c = wb.sheets[s].At(row, col);
        seen[{s, row, col}] = true;
        ++cells;
        SCOPED_TRACE(line);
        const std::string& kind = f[4];
        if (kind == "T") {
            EXPECT_EQ(c.kind, CellKind::Text);
            const std::string expected = Utf8ToCp1252(Unescape(f[5]));
            // openpyxl reads "_xHHHH_" escapes only in part (HandmadeParts
            // checks them).
            if (expected.find("_x") == std::string::npos)
                EXPECT_EQ(c.text, expected);
        } else if (kind == "N") {
            EXPECT_EQ(c.kind, CellKind::Number);
            EXPECT_EQ(c.number, HexFloat(f[5]));
            EXPECT_FALSE(c.is_date);
        } else if (kind == "D") {
            // openpyxl goes through a datetime, rounded to the microsecond.
            EXPECT_EQ(c.kind, CellKind::Number);
            EXPECT_NEAR(c.number, HexFloat(f[5]), 1e-9);
            EXPECT_TRUE(c.is_date);
        } else if (kind == "B") {
            EXPECT_EQ(c.kind, CellKind::Boolean);
            EXPECT_EQ(c.number, std::stod(f[5]));
        } else {
            EXPECT_EQ(c.kind, CellKind::Error);
            EXPECT_EQ(ErrorText(static_cast<int>(c.number)), f[5]);
        }
    }
    EXPECT_EQ(sheets, wb.sheets.size());
    EXPECT_GT(cells, 15u);
    for (std::size_t s = 0; s < wb.sheets.size(); ++s) {
        const Sheet& sheet = wb.sheets[s];
        for (int r = 1; r <= sheet.row_count(); ++r) {
            for (int c = 1; c <= sheet.column_count(r); ++c) {
                // openpyxl reads a formula's empty text as no value.
                const Cell cell = sheet.At(r, c);
                if (cell.kind == CellKind::Empty ||
                    (cell.kind == CellKind::Text && cell.text.empty()))
                    continue;
                EXPECT_TRUE(seen.count({s, r, c})) << "sheet " << s << " row " << r << " col " << c;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, XlsxAgainstOpenpyxl,
                         ::testing::Values("lo.xlsx", "openpyxl.xlsx", "openpyxl_1904.xlsx",
                                           "handmade.xlsx"));

// Texts and numbers agree with LibreOffice's CSV export of the same files
// (dates, which it writes formatted, left out). Not the handmade file (its last
// row and column would make a CSV of gigabytes), nor LibreOffice's own (it
// exports its booleans and percentages formatted).
TEST(XlsxAgainstLibreOffice, CsvExportMatches) {
    if (writer_testing::SofficePath().empty())
        GTEST_SKIP() << "LibreOffice is not installed";
    kv::testing::TempDir work;
    const std::vector<std::string> files = {FixturePath("openpyxl.xlsx"),
                                            FixturePath("openpyxl_1904.xlsx")};
    auto exported = writer_testing::ExportWithLibreOffice(files, work.path());
    ASSERT_EQ(exported.size(), files.size());
    for (const auto& file : files) {
        Workbook wb = MustLoad(file);
        const auto found = writer_testing::CellsOf(wb);
        std::size_t compared = 0;
        for (std::size_t s = 0; s < wb.sheets.size(); ++s) {
            const Sheet& sheet = wb.sheets[s];
            auto it = exported[file].find(sheet.name());
            if (it == exported[file].end())
                continue;  // a sheet LibreOffice does not export (hidden)
            writer_testing::FoundSheet expected{sheet.name(), {}};
            for (const auto& cell : found[s].cells) {
                if (!sheet.At(cell.row, cell.column).is_date)
                    expected.cells.push_back(cell);
            }
            // Drop the export's fields where dates and errors stand.
            auto rows = it->second;
            for (std::size_t r = 0; r < rows.size(); ++r) {
                for (std::size_t c = 0; c < rows[r].size(); ++c) {
                    const Cell at = sheet.At(static_cast<int>(r + 1), static_cast<int>(c + 1));
                    if (at.is_date || at.kind == CellKind::Error)
                        rows[r][c].clear();
                }
            }
            // A formula openpyxl wrote without a value: LibreOffice computes it.
            if (sheet.name() == "Data" && rows.size() >= 6 && rows[5].size() >= 3)
                rows[5][2].clear();
            EXPECT_EQ(writer_testing::CompareCsv(expected, rows), "")
                << file << " " << sheet.name();
            ++compared;
        }
        EXPECT_GE(compared, 2u) << file;
    }
}

// The same data as the LibreOffice-made .xls, written by LibreOffice as .xlsx:
// every cell gives the same text by the "Excel" rule, but for booleans, which
// LibreOffice writes to .xlsx as numbers formatted "TRUE"/"FALSE".
TEST(XlsxReader, SameTextsAsTheXlsOfTheSameData) {
    Workbook xls = MustLoad(FixturePath("lo_biff8.xls"));
    Workbook xlsx = MustLoad(FixturePath("lo.xlsx"));
    ASSERT_EQ(xls.sheets.size(), xlsx.sheets.size());
    std::size_t compared = 0;
    for (std::size_t s = 0; s < xls.sheets.size(); ++s) {
        const Sheet& a = xls.sheets[s];
        const Sheet& b = xlsx.sheets[s];
        EXPECT_EQ(a.name(), b.name());
        const int rows = std::max(a.row_count(), b.row_count());
        for (int r = 1; r <= rows; ++r) {
            const int columns = std::max(a.column_count(r), b.column_count(r));
            for (int c = 1; c <= columns; ++c) {
                const Cell x = a.At(r, c), y = b.At(r, c);
                if (x.kind == CellKind::Boolean) {
                    EXPECT_EQ(y.kind, CellKind::Number);
                    EXPECT_EQ(x.number, y.number);
                    continue;
                }
                EXPECT_EQ(a.Text(r, c, CellTextRule::Excel), b.Text(r, c, CellTextRule::Excel))
                    << a.name() << " " << r << "," << c;
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 1000u);
}

struct Expected {
    int row, column;
    const char* excel;       // the text by the "Excel" rule
    const char* openoffice;  // by the "OpenOffice" rule
};

// What only the handmade parts hold: joined runs, dropped phonetic runs,
// escapes, shared formulas, inline strings, cells placed without "r", ISO date
// cells, the last column, the last row.
TEST(XlsxReader, HandmadeParts) {
    Workbook wb = MustLoad(FixturePath("handmade.xlsx"));
    ASSERT_EQ(wb.sheets.size(), 2u);
    EXPECT_EQ(wb.sheets[0].name(), "KVC-Global");  // listed first, its part second
    EXPECT_EQ(wb.sheets[1].name(), "Cells \xE9");  // very hidden, still read
    EXPECT_EQ(wb.sheets[0].Text(2, 2, CellTextRule::Excel), "Plant");
    const Expected cells[] = {
        {1, 1, "rich text runs", "rich text runs"},
        {1, 2, "??", "??"},
        {1, 3, "tab\tand\rCR _x0041_ kept\xE9", "tab\tand\rCR _x0041_ kept\xE9"},
        {2, 1, "1", "1"},
        {2, 4, "4", "4"},
        {4, 2, "inline", "inline"},
        {4, 3, "ab", "ab"},
        {4, 4, "True", "TRUE"},
        {4, 5, "", "#DIV/0!"},
        {5, 1, "31.12.2020", "31.12.2020"},
        {5, 2, "02.01.1999 06:00:00", "02.01.1999 06:00:00"},
        {5, 3, "2.5", "2.5"},
        {5, 4, "18:00:00", "18:00:00"},
        {5, 5, "", ""},
        {6, 1, "-0.00125", "-0.00125"},
        {6, 3, "line\nbreak", "line\nbreak"},
        {6, 5, "04.03.2021 12:00:00", "04.03.2021 12:00:00"},
        {7, 16384, "16384", "16384"},
        {1048576, 1, "Plant", "Plant"},
    };
    const Sheet& s = wb.sheets[1];
    for (const auto& e : cells) {
        EXPECT_EQ(s.Text(e.row, e.column, CellTextRule::Excel), e.excel)
            << e.row << "," << e.column;
        EXPECT_EQ(s.Text(e.row, e.column, CellTextRule::OpenOffice), e.openoffice)
            << e.row << "," << e.column;
    }
}

TEST(XlsxReader, Dates1904AreCountedFrom1900) {
    Workbook wb1900 = MustLoad(FixturePath("openpyxl.xlsx"));
    Workbook wb1904 = MustLoad(FixturePath("openpyxl_1904.xlsx"));
    const Sheet* a = wb1900.FindSheet("Data");
    const Sheet* b = wb1904.FindSheet("Data");
    ASSERT_TRUE(a != nullptr && b != nullptr);
    EXPECT_EQ(b->Text(4, 2, CellTextRule::Excel), "31.12.2020");
    EXPECT_EQ(b->Text(4, 3, CellTextRule::Excel), "02.01.1999 14:30:00");
    EXPECT_EQ(b->Text(4, 4, CellTextRule::Excel), "06:15:30");  // a time alone
    // Written as dates: the same days; written as serial numbers (E4, G4): not.
    for (int c = 2; c <= 4; ++c)
        EXPECT_EQ(a->Text(4, c, CellTextRule::Excel), b->Text(4, c, CellTextRule::Excel)) << c;
    EXPECT_EQ(a->Text(4, 7, CellTextRule::Excel), "06.07.2009");
    EXPECT_EQ(b->Text(4, 7, CellTextRule::Excel), "07.07.2013");
}

TEST(XlsxReader, UnescapeOfficeText) {
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain"},
        {"_x000D__x000A_", "\r\n"},
        {"_x005F_x0041_", "_x0041_"},  // an escaped underscore keeps what follows
        {"a_x00E9_b",
         "a\xC3\xA9"
         "b"},
        {"_xD83D_", "?"},  // half of a pair
        {"_x00G1_ _x12_ _x0041", "_x00G1_ _x12_ _x0041"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(UnescapeOfficeText(in), out) << in;
}

// The kind comes from the content within a family: either Excel kind reads
// under any Excel extension; across families the file is refused.
TEST(XlsxReader, KindFromContentWithinTheFamily) {
    kv::testing::TempDir dir;
    const std::string xlsx = kv::testing::ReadFile(FixturePath("openpyxl.xlsx"));
    const std::string xls = kv::testing::ReadFile(FixturePath("lo_biff8.xls"));
    const std::string ods = kv::testing::ReadFile(FixturePath("lo.ods"));
    const struct {
        const char* name;
        const std::string& bytes;
        bool ok;
    } cases[] = {
        {"a.xls", xlsx, true},   {"a.XLSX", xls, true},  {"a.xlsm", xlsx, true},
        {"a.xlsx", ods, false},  {"a.ods", xlsx, false}, {"a.sxc", xlsx, false},
        {"a.other", xlsx, true},
    };
    for (const auto& c : cases) {
        Workbook wb;
        std::string description;
        EXPECT_EQ(LoadWorkbook(dir.Write(c.name, c.bytes), wb, description), c.ok)
            << c.name << ": " << description;
    }
    EXPECT_EQ(DetectWorkbookKind(FixturePath("lo.xlsx")), WorkbookFileKind::OfficeOpenXml);
    EXPECT_EQ(DetectWorkbookKind(FixturePath("lo.ods")), WorkbookFileKind::OpenDocument);
}

}  // namespace
}  // namespace kv
