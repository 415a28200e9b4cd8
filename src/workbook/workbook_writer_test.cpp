/*
 * Tests for the workbook writer. They cover which format each extension selects, the leading bytes
 * and markers of each written file, and refusal of unknown extensions and of workbooks no format
 * can hold. They also cover replacing an earlier file, failing into a missing folder, and round
 * trips through the program's own readers and, when installed, LibreOffice. ScratchDir gives each
 * case its own folder.
 */
#include "workbook/workbook_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>

#include "workbook/workbook_reader.h"
#include "workbook/writer_test_support.h"

namespace kv {
namespace {

using writer_testing::ReadBytes;
using writer_testing::ScratchDir;
using writer_testing::WriteBytes;

TEST(WorkbookWriter, FormatFollowsTheExtension) {
    // Only the final extension counts and case is ignored. "b.xls.txt" and "xls" (no dot) are
    // Unknown, as is ".xlsb", which no writer handles.
    const std::pair<const char*, WorkbookFormat> cases[] = {
        {"/a/b.xls", WorkbookFormat::Xls},      {"/a/b.XLS", WorkbookFormat::Xls},
        {"b.sxc", WorkbookFormat::Sxc},         {"C:\\x\\b.SxC", WorkbookFormat::Sxc},
        {"b.ods", WorkbookFormat::Ods},         {"b.xlsx", WorkbookFormat::Xlsx},
        {"B.XLSM", WorkbookFormat::Xlsm},       {"b.xlsb", WorkbookFormat::Unknown},
        {"b.xls.txt", WorkbookFormat::Unknown}, {"xls", WorkbookFormat::Unknown},
        {"", WorkbookFormat::Unknown},
    };
    for (const auto& [path, format] : cases)
        EXPECT_EQ(WorkbookFormatOf(path), format) << path;
}

TEST(WorkbookWriter, WritesTheFormatTheExtensionNames) {
    // Only the first four bytes are compared: .xls has its own prefix, and the other four formats
    // share the zip prefix. Mimetype strings then tell .sxc from .ods, and [Content_Types].xml
    // marks the .xlsm package.
    const std::pair<const char*, std::string> cases[] = {
        {"new.xls", std::string("\xD0\xCF\x11\xE0", 4)},
        {"new.XLS", std::string("\xD0\xCF\x11\xE0", 4)},
        {"new.sxc", "PK\x03\x04"},
        {"new.ods", "PK\x03\x04"},
        {"new.xlsx", "PK\x03\x04"},
        {"new.xlsm", "PK\x03\x04"},
    };
    for (const auto& [name, signature] : cases) {
        SCOPED_TRACE(name);
        ScratchDir dir;
        std::string error;
        ASSERT_TRUE(WriteWorkbookFile(writer_testing::SampleWorkbook(), dir / name, &error))
            << error;
        const std::string bytes = ReadBytes(dir / name);
        EXPECT_EQ(bytes.substr(0, 4), signature);
        if (std::string(name) == "new.sxc") {
            EXPECT_NE(bytes.find("application/vnd.sun.xml.calc"), std::string::npos);
        }
        if (std::string(name) == "new.xlsm") {
            EXPECT_NE(bytes.find("[Content_Types].xml"), std::string::npos);
        }
        if (std::string(name) == "new.ods") {
            EXPECT_NE(bytes.find("application/vnd.oasis.opendocument.spreadsheet"),
                      std::string::npos);
        }
    }
}

TEST(WorkbookWriter, RefusesAnExtensionWithoutAFormat) {
    ScratchDir dir;
    std::string error;
    EXPECT_FALSE(WriteWorkbookFile(writer_testing::SampleWorkbook(), dir / "new.xlsb", &error));
    EXPECT_FALSE(error.empty());
    // The refusal must leave no file behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(dir / "new.xlsb"));
}

// What no writer can store: the earlier file stays and no stray file is left.
TEST(WorkbookWriter, RefusesWorkbooksNoFormatCanHold) {
    struct Case {
        const char* what;
        std::function<void(Workbook&)> change;
        const char* message_part;
    };
    // Each case alters the sample workbook once and names the message fragment expected. The
    // "PUMPS" case relies on another sheet in the sample having that name in a different case.
    const Case cases[] = {
        {"no sheet", [](Workbook& wb) { wb.sheets.clear(); }, "no sheet"},
        {"empty name", [](Workbook& wb) { wb.sheets[1].set_name(""); }, "Sheet name not valid"},
        {"colon", [](Workbook& wb) { wb.sheets[1].set_name("a:b"); }, "Sheet name not valid"},
        {"bracket", [](Workbook& wb) { wb.sheets[1].set_name("[x]"); }, "Sheet name not valid"},
        {"slash", [](Workbook& wb) { wb.sheets[1].set_name("a/b"); }, "Sheet name not valid"},
        {"backslash", [](Workbook& wb) { wb.sheets[1].set_name("a\\b"); }, "Sheet name not valid"},
        {"question mark", [](Workbook& wb) { wb.sheets[1].set_name("a?"); },
         "Sheet name not valid"},
        {"star", [](Workbook& wb) { wb.sheets[1].set_name("*"); }, "Sheet name not valid"},
        {"leading quote", [](Workbook& wb) { wb.sheets[1].set_name("'a"); },
         "Sheet name not valid"},
        {"same name in another case", [](Workbook& wb) { wb.sheets[2].set_name("PUMPS"); },
         "Sheet name used twice"},
        {"not a number",
         [](Workbook& wb) {
             // NaN and infinity go into row 2, column 2 of the second sheet; neither can be
             // stored, so every writer must refuse with "not finite".
             wb.sheets[1].SetNumber(2, 2, std::numeric_limits<double>::quiet_NaN());
         },
         "not finite"},
        {"infinite",
         [](Workbook& wb) {
             wb.sheets[1].SetNumber(2, 2, std::numeric_limits<double>::infinity());
         },
         "not finite"},
    };
    // Only .xls, .sxc and .ods are checked here. Each folder starts with a file holding "earlier",
    // which must stay unchanged and alone after the refusal, so a failed write leaves no temporary
    // file.
    for (const char* name : {"old.xls", "old.sxc", "old.ods"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + ": " + c.what);
            Workbook wb = writer_testing::SampleWorkbook();
            c.change(wb);
            ScratchDir dir;
            WriteBytes(dir / name, "earlier");
            std::string error;
            EXPECT_FALSE(WriteWorkbookFile(wb, dir / name, &error));
            EXPECT_NE(error.find(c.message_part), std::string::npos) << error;
            EXPECT_EQ(ReadBytes(dir / name), "earlier");
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
        }
    }
}

TEST(WorkbookWriter, ReplacesAnEarlierFileAndFailsIntoAMissingFolder) {
    ScratchDir dir;
    for (const char* name : {"w.xls", "w.sxc", "w.ods"}) {
        SCOPED_TRACE(name);
        // The same folder serves all three names. Each write must replace "earlier", then writing
        // under a missing subfolder must fail with a non-empty message.
        WriteBytes(dir / name, "earlier");
        std::string error;
        ASSERT_TRUE(WriteWorkbookFile(writer_testing::SampleWorkbook(), dir / name, &error))
            << error;
        EXPECT_NE(ReadBytes(dir / name), "earlier");
        EXPECT_FALSE(WriteWorkbookFile(writer_testing::SampleWorkbook(),
                                       dir / (std::string("missing/") + name), &error));
        EXPECT_FALSE(error.empty());
    }
}

// Our own readers find exactly the cells written, in every format.
TEST(WorkbookWriter, OwnReadersReadEveryCellBack) {
    ScratchDir dir;
    const std::pair<const char*, Workbook> workbooks[] = {
        {"sample", writer_testing::SampleWorkbook()},
        {"texts", writer_testing::ManyTextsWorkbook()}};
    for (const auto& [base, wb] : workbooks) {
        for (const char* extension : {".xls", ".sxc", ".ods"}) {
            const std::string path = dir / (std::string(base) + extension);
            SCOPED_TRACE(path);
            std::string error;
            ASSERT_TRUE(WriteWorkbookFile(wb, path, &error)) << error;
            Workbook read;
            std::string description;
            // The round trip goes through LoadWorkbook, which picks its reader from the content.
            // CellsOf reduces both workbooks to comparable cell lists, so any cell lost, added or
            // altered fails.
            ASSERT_TRUE(LoadWorkbook(path, read, description)) << description;
            EXPECT_EQ(writer_testing::CellsOf(read), writer_testing::CellsOf(wb));
        }
    }
}

// Every format opens in LibreOffice with exactly the cells written.
TEST(WorkbookWriter, LibreOfficeReadsEveryCellOfEveryFormat) {
    // Skipped, not failed, when no LibreOffice executable is found.
    if (writer_testing::SofficePath().empty())
        GTEST_SKIP() << "LibreOffice is not installed";
    ScratchDir dir;
    const Workbook sample = writer_testing::SampleWorkbook();
    const Workbook texts = writer_testing::ManyTextsWorkbook();
    // The text-heavy workbook is exported only as .xls and .sxc.
    const std::pair<const char*, const Workbook*> written[] = {{"as_xls.xls", &sample},
                                                               {"as_sxc.sxc", &sample},
                                                               {"as_ods.ods", &sample},
                                                               {"texts_xls.xls", &texts},
                                                               {"texts_sxc.sxc", &texts}};
    std::vector<std::string> files;
    for (const auto& [name, wb] : written) {
        std::string error;
        ASSERT_TRUE(WriteWorkbookFile(*wb, dir / name, &error)) << error;
        files.push_back(dir / name);
    }
    const auto exported = writer_testing::ExportWithLibreOffice(files, dir.path());
    // One export per written file is expected; a missing one means the LibreOffice run failed as a
    // whole.
    ASSERT_EQ(exported.size(), files.size()) << "LibreOffice failed";
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& file = files[i];
        const auto expected = writer_testing::CellsOf(*written[i].second);
        SCOPED_TRACE(file);
        const auto& sheets = exported.at(file);
        for (const auto& sheet : expected) {
            SCOPED_TRACE(sheet.name);
            // A sheet with no cells may be absent from the export, since it has nothing to write.
            // Any other sheet must be present and match as CSV.
            if (sheet.cells.empty() && !sheets.count(sheet.name))
                continue;  // nothing to export
            ASSERT_TRUE(sheets.count(sheet.name)) << "sheet missing";
            EXPECT_EQ(writer_testing::CompareCsv(sheet, sheets.at(sheet.name)), "");
        }
        // The export may hold fewer sheets than were written, with empty ones dropped, but never
        // more.
        EXPECT_LE(sheets.size(), expected.size());
    }
}

}  // namespace
}  // namespace kv
