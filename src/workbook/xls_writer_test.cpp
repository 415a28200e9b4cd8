/*
 * Tests for the .xls writer. Several write a workbook to a scratch directory and, when the xlrd
 * Python library is installed, check that xlrd reads back the same cells that CellsOf gives for
 * the workbook. Others take the Workbook stream out of the compound file and inspect its bytes:
 * 8-bit versus 16-bit text, the padded stream size, and that each EXTSST bucket points at its
 * first text. The refusal and compound-file tests run without xlrd; a refused write must leave an
 * earlier file unchanged and no other file beside it.
 */
#include "workbook/xls_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>

#include "workbook/writer_test_support.h"

namespace kv {
namespace {

using writer_testing::CellsOf;
using writer_testing::HaveXlrd;
using writer_testing::ReadBytes;
using writer_testing::ReadWithXlrd;
using writer_testing::RunCommand;
using writer_testing::ScratchDir;
using writer_testing::ShellQuote;
using writer_testing::WriteBytes;

// Compares sheet by sheet after the counts match, so a missing or extra sheet stops the helper
// before any cell comparison.
void ExpectXlrdReads(const Workbook& wb, const std::string& path) {
    auto found = ReadWithXlrd(path);
    ASSERT_TRUE(found.has_value()) << "xlrd refused " << path;
    const auto expected = CellsOf(wb);
    ASSERT_EQ(found->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ((*found)[i], expected[i]);
}

TEST(XlsWriter, XlrdReadsEveryCellOfEverySheet) {
    if (!HaveXlrd())
        GTEST_SKIP() << "xlrd is not installed";
    ScratchDir dir;
    const Workbook wb = writer_testing::SampleWorkbook();
    std::string error;
    ASSERT_TRUE(WriteXlsWorkbook(wb, dir / "sample.xls", &error)) << error;
    ExpectXlrdReads(wb, dir / "sample.xls");
}

// The shared string table runs over many CONTINUE records with texts broken
// across them at every kind of place.
TEST(XlsWriter, XlrdReadsAStringTableSpreadOverManyRecords) {
    if (!HaveXlrd())
        GTEST_SKIP() << "xlrd is not installed";
    const Workbook wb = writer_testing::ManyTextsWorkbook();
    ScratchDir dir;
    std::string error;
    ASSERT_TRUE(WriteXlsWorkbook(wb, dir / "texts.xls", &error)) << error;
    ExpectXlrdReads(wb, dir / "texts.xls");
}

TEST(XlsWriter, XlrdReadsTheLastRowAndColumn) {
    if (!HaveXlrd())
        GTEST_SKIP() << "xlrd is not installed";
    Workbook wb;
    Sheet sheet("Edges");
    // Row 65536 and column 256 are the last a sheet allows; CellHead stores them zero-based as
    // 65535 and 255, which still fit its 16-bit fields.
    sheet.SetText(kXlsMaxRows, kXlsMaxColumns, "corner");
    sheet.SetNumber(kXlsMaxRows, 1, -0.5);
    wb.sheets.push_back(sheet);
    ScratchDir dir;
    std::string error;
    ASSERT_TRUE(WriteXlsWorkbook(wb, dir / "edges.xls", &error)) << error;
    ExpectXlrdReads(wb, dir / "edges.xls");
}

// The compound file's Workbook stream, taken out with xlrd's own container reader.
std::string WorkbookStream(const std::string& xls, const std::string& out) {
    // Runs the script in a Python subprocess that writes the raw stream to `out`. A failed command
    // returns an empty string, which StringTableIndexPointsAtTheTexts rejects with ASSERT_FALSE.
    const std::string script =
        "import sys\nfrom xlrd import compdoc\n"
        "doc = compdoc.CompDoc(open(sys.argv[1], 'rb').read(), logfile=open('/dev/null', 'w'))\n"
        "open(sys.argv[2], 'wb').write(doc.get_named_stream('Workbook'))\n";
    if (!RunCommand(std::string(writer_testing::kPython) + " -c " + ShellQuote(script) + " " +
                    ShellQuote(xls) + " " + ShellQuote(out))) {
        return {};
    }
    return ReadBytes(out);
}

// Little-endian reads, the inverse of the writer's PutU16 and PutU32.
unsigned U16(const std::string& s, std::size_t at) {
    return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
}
std::uint32_t U32(const std::string& s, std::size_t at) {
    return U16(s, at) | U16(s, at + 2) << 16;
}

// Latin-1 texts take one byte a character, others two; read from the
// compound file's Workbook stream.
TEST(XlsWriter, StoresLatinTextsInEightBitsAndOthersInSixteen) {
    if (!HaveXlrd())
        GTEST_SKIP() << "xlrd is not installed";
    Workbook wb;
    Sheet sheet("T");
    // In Windows-1252, 0xE9 maps to a code point at or below 0xFF, so this text stays compressed:
    // length 6, option byte 0, then the six bytes as they are.
    sheet.SetText(1, 1, "R\xe9sum\xe9");
    // 0x80 maps above 0xFF, so the whole text goes wide: length 4, option byte 1, then two bytes
    // per character, ending AC 20.
    sheet.SetText(2, 1, "10 \x80");
    wb.sheets.push_back(sheet);
    ScratchDir dir;
    std::string error;
    ASSERT_TRUE(WriteXlsWorkbook(wb, dir / "t.xls", &error)) << error;

    const std::string stream = WorkbookStream(dir / "t.xls", dir / "stream");
    EXPECT_NE(stream.find(std::string("\x06\x00\x00R\xe9sum\xe9", 9)), std::string::npos);
    EXPECT_NE(stream.find(std::string("\x04\x00\x01"
                                      "1\x00"
                                      "0\x00 \x00\xac\x20",
                                      11)),
              std::string::npos);
    // Stored in the compound file's big blocks, as Excel wants it.
    EXPECT_GE(stream.size(), 4096u);
}

// Excel finds texts through the EXTSST buckets: each must point at the start
// of its bucket's first text, inside the SST or CONTINUE record it names.
TEST(XlsWriter, StringTableIndexPointsAtTheTexts) {
    if (!HaveXlrd())
        GTEST_SKIP() << "xlrd is not installed";
    const Workbook wb = writer_testing::ManyTextsWorkbook();
    ScratchDir dir;
    std::string error;
    ASSERT_TRUE(WriteXlsWorkbook(wb, dir / "t.xls", &error)) << error;
    const std::string stream = WorkbookStream(dir / "t.xls", dir / "stream");
    ASSERT_FALSE(stream.empty());

    // The distinct texts in order of first use.
    std::vector<std::string> texts;
    for (const auto& sheet : CellsOf(wb)) {
        for (const auto& cell : sheet.cells) {
            if (std::find(texts.begin(), texts.end(), cell.text) == texts.end())
                texts.push_back(cell.text);
        }
    }

    // A CONTINUE counts only after the SST and before EXTSST has been seen, so CONTINUE records
    // elsewhere are not taken as part of the table.
    std::vector<std::size_t> sst_records;  // SST and CONTINUE record starts
    std::size_t extsst = 0;
    for (std::size_t at = 0; at + 4 <= stream.size();) {
        const unsigned type = U16(stream, at), length = U16(stream, at + 2);
        ASSERT_LE(length, 8224u);
        if (type == 0x00FC || (type == 0x003C && !sst_records.empty() && extsst == 0))
            sst_records.push_back(at);
        if (type == 0x00FF)
            extsst = at;
        // The first EOF ends the globals; the sheet substreams after it are not walked.
        if (type == 0x000A)
            break;  // end of the globals
        at += 4 + length;
    }
    ASSERT_GT(sst_records.size(), 3u);
    ASSERT_NE(extsst, 0u);
    // SST data holds the total number of uses, then the distinct count, so the distinct count sits
    // 8 bytes past the record start.
    ASSERT_EQ(U32(stream, sst_records[0] + 8), texts.size());

    const unsigned per_bucket = U16(stream, extsst + 4);
    // EXTSST data is a 2-byte bucket size plus 8 bytes per bucket (position, offset, reserved).
    // For example, a length of 130 gives 16 buckets.
    const std::size_t buckets = (U16(stream, extsst + 2) - 2) / 8;
    ASSERT_GE(per_bucket, 8u);
    ASSERT_EQ(buckets, (texts.size() + per_bucket - 1) / per_bucket);
    for (std::size_t b = 0; b < buckets; ++b) {
        SCOPED_TRACE("bucket " + std::to_string(b));
        const std::size_t entry = extsst + 6 + 8 * b;
        const std::uint32_t position = U32(stream, entry);
        const unsigned offset = U16(stream, entry + 4);
        // The writer stores each offset as out.size() minus the record start, so position minus
        // offset must land on an SST or CONTINUE header.
        EXPECT_NE(std::find(sst_records.begin(), sst_records.end(), position - offset),
                  sst_records.end());
        const std::string& text = texts[b * per_bucket];
        // Each Windows-1252 byte becomes one unit, so the stored length equals the byte count.
        EXPECT_EQ(U16(stream, position), text.size());
        // The test counts a text as wide only when it holds byte 0x80.
        const bool wide = text.find('\x80') != std::string::npos;
        EXPECT_EQ(static_cast<unsigned char>(stream[position + 2]), wide ? 1u : 0u);
    }
}

TEST(XlsWriter, RefusesCellsAnXlsSheetCannotHold) {
    struct Case {
        const char* what;
        int row, column;
        std::size_t text_length;
        const char* message_part;
    };
    // The message parts match the row and column wording and the length message built by
    // CheckXlsLimits.
    const Case cases[] = {
        {"row after the last", kXlsMaxRows + 1, 1, 1, "row 65537, column 1"},
        {"column after the last", 1, kXlsMaxColumns + 1, 1, "row 1, column 257"},
        {"text too long", 2, 3, kXlsMaxTextLength + 1, "longer than 32767"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Workbook wb;
        Sheet sheet("S");
        sheet.SetText(c.row, c.column, std::string(c.text_length, 'x'));
        wb.sheets.push_back(sheet);
        ScratchDir dir;
        WriteBytes(dir / "old.xls", "earlier");
        std::string error;
        EXPECT_FALSE(WriteXlsWorkbook(wb, dir / "old.xls", &error));
        EXPECT_NE(error.find(c.message_part), std::string::npos) << error;
        EXPECT_EQ(ReadBytes(dir / "old.xls"), "earlier");
        // A directory holding only the earlier file shows that no temporary file was left behind.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    }
}

TEST(XlsWriter, RefusesSheetNamesLongerThanThirtyOne) {
    Workbook wb;
    wb.sheets.emplace_back(std::string(kXlsMaxSheetNameLength, 'n'));
    std::string bytes, error;
    EXPECT_TRUE(BuildXlsFile(wb, bytes, &error)) << error;
    // 31 characters pass and 32 are refused by CheckWorkbookForWriting, which receives
    // kXlsMaxSheetNameLength.
    wb.sheets[0].set_name(std::string(kXlsMaxSheetNameLength + 1, 'n'));
    EXPECT_FALSE(BuildXlsFile(wb, bytes, &error));
    EXPECT_NE(error.find("Sheet name not valid"), std::string::npos) << error;
}

TEST(XlsWriter, IsACompoundFile) {
    std::string bytes, error;
    ASSERT_TRUE(BuildXlsFile(writer_testing::SampleWorkbook(), bytes, &error)) << error;
    // These eight bytes are the OLE2 compound file signature.
    EXPECT_EQ(bytes.substr(0, 8), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
}

}  // namespace
}  // namespace kv
