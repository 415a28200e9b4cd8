/*
 * Checks the xlsx writer by reading its output back. Sample workbooks pass through the project's
 * reader and, when installed, openpyxl and a LibreOffice CSV export. A single sheet covers the
 * escapes, every cell kind and the widest column. Sheet names at and over the length limit test
 * what the writer refuses.
 */
#include "workbook/xlsx_writer.h"

#include <gtest/gtest.h>

#include "workbook/workbook_reader.h"
#include "workbook/writer_test_support.h"
#include "workbook/xlsx_reader.h"

namespace kv {
namespace {

using writer_testing::CellsOf;

// What our reader, openpyxl and LibreOffice find in written workbooks: every
// sheet and cell of the writers' sample workbooks, texts of every length and
// of both encodings among them.
TEST(XlsxWriter, IndependentReadersFindEveryCell) {
    writer_testing::ScratchDir dir;
    const Workbook samples[] = {writer_testing::SampleWorkbook(),
                                writer_testing::ManyTextsWorkbook()};
    std::vector<std::string> files;
    for (std::size_t i = 0; i < std::size(samples); ++i) {
        const std::string path = dir.path() + "/sample" + std::to_string(i) + ".xlsx";
        std::string error;
        // The file goes to disk through the public writer, so the atomic write path is exercised
        // as well.
        ASSERT_TRUE(WriteXlsxWorkbook(samples[i], path, &error)) << error;
        files.push_back(path);
        Workbook back;
        std::string description;
        ASSERT_TRUE(LoadWorkbook(path, back, description)) << description;
        EXPECT_EQ(CellsOf(back), CellsOf(samples[i]));
        // openpyxl is optional. When it is absent this check is skipped silently, and the other
        // readers still run.
        if (writer_testing::HaveOpenpyxl()) {
            const auto found = writer_testing::ReadWithOpenpyxl(path);
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(*found, CellsOf(samples[i]));
        }
    }
    // The skip comes after the two other readers have checked every sample.
    if (writer_testing::SofficePath().empty())
        GTEST_SKIP() << "LibreOffice is not installed";
    // All files are exported in one run, and the result is keyed by file path and then sheet name.
    const auto exported = writer_testing::ExportWithLibreOffice(files, dir.path());
    ASSERT_EQ(exported.size(), files.size()) << "LibreOffice failed";
    for (std::size_t i = 0; i < files.size(); ++i) {
        for (const auto& sheet : CellsOf(samples[i])) {
            ASSERT_TRUE(exported.at(files[i]).count(sheet.name)) << sheet.name;
            // CompareCsv returns an empty text when the sheet and its CSV agree.
            EXPECT_EQ(writer_testing::CompareCsv(sheet, exported.at(files[i]).at(sheet.name)), "");
        }
    }
}

// Control characters, a literal "_x0041_", carriage returns, booleans, errors
// and dates come back as they were.
TEST(XlsxWriter, TextsThatNeedEscapesAndOtherKinds) {
    Workbook wb;
    Sheet s("Escapes & <marks>");
    // Byte 0x01 has to travel as the "_x0001_" escape.
    s.SetText(1, 1, "a\x01z");
    // Without the escaped underscore, a reader would decode "_x0041_" as a single character.
    s.SetText(1, 2, "_x0041_ and _x");
    // A raw carriage return would be turned into a line feed by the XML parser.
    s.SetText(1, 3, "cr\r\nlf\ttab");
    s.SetText(1, 4, "  blanks  ");
    auto cell = [](CellKind kind, double number, bool date = false) {
        Cell c;
        c.kind = kind;
        c.number = number;
        c.is_date = date;
        return c;
    };
    s.Set(2, 1, cell(CellKind::Boolean, 1.0));
    s.Set(2, 2, cell(CellKind::Error, error_code::kDiv0));
    // The whole value takes the day format and the next one the day-and-time format. Both must
    // show the same calendar day.
    s.Set(2, 3, cell(CellKind::Number, 44196.0, true));
    s.Set(2, 4, cell(CellKind::Number, 44196.75, true));
    // Column 16384 is the last one, "XFD", and the tiny negative value checks the shortest
    // round-trip text.
    s.SetNumber(3, 16384, -1.5e-300);
    wb.sheets.push_back(s);
    std::string bytes, error;
    ASSERT_TRUE(BuildXlsxFile(wb, bytes, &error)) << error;
    // Reads the bytes straight from memory, with no file involved.
    Workbook back = ReadOfficeOpenXmlBytes(bytes);
    ASSERT_EQ(back.sheets.size(), 1u);
    const Sheet& b = back.sheets[0];
    EXPECT_EQ(b.name(), "Escapes & <marks>");
    EXPECT_EQ(b.At(1, 1).text, "a\x01z");
    EXPECT_EQ(b.At(1, 2).text, "_x0041_ and _x");
    EXPECT_EQ(b.At(1, 3).text, "cr\r\nlf\ttab");
    EXPECT_EQ(b.At(1, 4).text, "  blanks  ");
    EXPECT_EQ(b.Text(2, 1, CellTextRule::Excel), "True");
    EXPECT_EQ(b.Text(2, 2, CellTextRule::OpenOffice), "#DIV/0!");
    EXPECT_EQ(b.Text(2, 3, CellTextRule::Excel), "31.12.2020");
    EXPECT_EQ(b.Text(2, 4, CellTextRule::Excel), "31.12.2020 18:00:00");
    EXPECT_EQ(b.At(3, 16384).number, -1.5e-300);
}

TEST(XlsxWriter, RefusesWhatExcelCannotHold) {
    // 32 characters is one over the limit, and the slash is refused regardless of length.
    const std::pair<std::string, const char*> cases[] = {
        {std::string(32, 'n'), "Sheet name not valid"},
        {"a/b", "Sheet name not valid"},
    };
    for (const auto& [name, message] : cases) {
        Workbook wb;
        wb.sheets.emplace_back(name);
        std::string bytes, error;
        EXPECT_FALSE(BuildXlsxFile(wb, bytes, &error)) << name;
        // rfind with position 0 matches only at the start, so this is a prefix check.
        EXPECT_EQ(error.rfind(message, 0), 0u) << error;
    }
    Workbook ok;
    // Exactly 31 characters must be accepted.
    ok.sheets.emplace_back(std::string(31, 'n'));
    std::string bytes, error;
    EXPECT_TRUE(BuildXlsxFile(ok, bytes, &error)) << error;
}

}  // namespace
}  // namespace kv
